#pragma once
// The "Mailbox Information" dialog of Get Information.
#include <QDialog>

#include "store/MailboxInfo.h"

namespace viv::skyquill {

class MailboxInfoDialog : public QDialog {
    Q_OBJECT
  public:
    MailboxInfoDialog(const store::MailboxInformation& info, QWidget* parent = nullptr);
};

}  // namespace viv::skyquill
