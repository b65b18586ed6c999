#pragma once
// The "Find" dialog of the mailbox window: where to look (From, Subject) and
// the text to look for.
#include <QDialog>

#include "skyquill/lib/MailboxUi.h"

class QCheckBox;
class QLineEdit;

namespace viv::skyquill {

class FindDialog : public QDialog {
    Q_OBJECT
  public:
    FindDialog(const FindRequest& last, QWidget* parent = nullptr);
    // The fields as they are now (read when OK is pressed).
    FindRequest request() const;

    QCheckBox* fromBox() const { return from_; }
    QCheckBox* subjectBox() const { return subject_; }
    QLineEdit* textField() const { return text_; }

  private:
    QCheckBox* from_;
    QCheckBox* subject_;
    QLineEdit* text_;
};

}  // namespace viv::skyquill
