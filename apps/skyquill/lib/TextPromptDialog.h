#pragma once
// A dialog with one line of prompt and one text box: the "New Mailbox" name
// and the "Password" of the mailbox lock.
#include <QDialog>

class QLineEdit;

namespace viv::skyquill {

class TextPromptDialog : public QDialog {
    Q_OBJECT
  public:
    // password: the typed text is not shown.
    TextPromptDialog(const QString& title, const QString& prompt, bool password, QWidget* parent = nullptr);
    QString text() const;
    QLineEdit* field() const { return field_; }

  private:
    QLineEdit* field_;
};

}  // namespace viv::skyquill
