#pragma once
// What the mailbox window asks its user: the mailbox operations' messages,
// questions and password (MailboxPrompter), and the choices its commands
// need. DialogMailboxUi shows dialogs; tests answer from a script.
#include <optional>
#include <string>
#include <vector>

#include "store/MailboxInfo.h"
#include "store/MailboxPrompter.h"

namespace viv::skyquill {

// The Find dialog's fields, remembered from one search to the next.
struct FindRequest {
    bool inFrom = true;
    bool inSubject = false;
    std::string text;
};

class MailboxUi : public store::MailboxPrompter {
  public:
    // Add to...: ".eml" files to add; empty when cancelled.
    virtual std::vector<std::string> chooseEmlFiles() = 0;
    // Save as Eml...: the folder to save into.
    virtual std::optional<std::string> chooseFolder(const std::string& start) = 0;
    // Repair Mailbox...: the index of the pair to repair.
    virtual std::optional<std::string> chooseRepairSource(const std::string& start) = 0;
    // Move to..: one of the mailbox names shown ("Inbox", "Outbox", stems).
    virtual std::optional<std::string> chooseMoveTarget(const std::vector<std::string>& names) = 0;
    // New Mailbox...: the name typed.
    virtual std::optional<std::string> askNewMailboxName() = 0;
    // Find...: what to look for.
    virtual std::optional<FindRequest> askFind(const FindRequest& last) = 0;
    // Get Information.
    virtual void showInformation(const store::MailboxInformation& info) = 0;
};

}  // namespace viv::skyquill
