#pragma once
// The "Select Mailbox" dialog of Move to..: the mailbox the selected mails go to.
#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QComboBox;

namespace viv::skyquill {

class SelectMailboxDialog : public QDialog {
    Q_OBJECT
  public:
    SelectMailboxDialog(const std::vector<std::string>& names, QWidget* parent = nullptr);
    // The name chosen ("Inbox", "Outbox" or a stem), or nullopt without one.
    std::optional<std::string> chosen() const;
    QComboBox* mailboxBox() const { return box_; }

  private:
    QComboBox* box_;
};

}  // namespace viv::skyquill
