#pragma once
// The mail actions of a POP3 or IMAP page that the worker runs: delete on the
// server, save to the local Inbox and view, plus the hand-over of downloaded
// mails to the composer program.
#include <functional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "checker/MailCheck.h"

namespace viv {

struct ActionOutcome {
    bool ok = false;
    int error = 0;                // CheckError; 0 when none
    std::string reason;           // in plain words, never a password
    std::vector<size_t> deleted;  // indices into the page's rows, ascending
    int saved = 0;                // mails stored for the Inbox
    std::string viewPath;         // the file handed to the viewer
};

// Deletes the mails of the selected rows (indices into state.rows) on the
// server, each found again by its identity (POP3 without UIDL: by its number,
// and only when every row is selected, after `confirmWithoutUidl` agreed the
// first time). POP3 ends with QUIT and counts the mails as deleted only when
// the server confirms it; IMAP expunges. The rows reported deleted are
// removed from state.rows. Errors: the login's, 10 (SELECT), 9/12 (the
// server did not confirm), 13 "Cannot delete because this server does not
// support UIDL." (without UIDL and not every row selected).
ActionOutcome DeleteSelectedOnServer(MailAccount& account, MailCheckState& state,
                                     const std::vector<size_t>& selected, const CheckEnvironment& env,
                                     const std::function<bool()>& confirmWithoutUidl);

// Fetches each selected mail in full and stores it as "dwnld<n>.eml".
// Errors: the login's, 10 (SELECT), 8 (a fetch failed; stops there), 13 (a
// store failed). The caller then starts the composer's import.
ActionOutcome SaveSelectedToInbox(MailAccount& account, MailCheckState& state,
                                  const std::vector<size_t>& selected, const CheckEnvironment& env);

// With exactly one row selected: fetches the mail and opens it, with the
// desktop's program for ".eml" files (written to "vivorizud.eml" in the
// program folder) when env.settings.useDefaultViewer, else with the composer
// program's viewer from a private temporary file. Anything but one selected
// row does nothing (ok false, error 0). Errors: 6, 8, 10, or the start's
// "Could not find %1.".
ActionOutcome ViewSelected(MailAccount& account, MailCheckState& state, const std::vector<size_t>& selected,
                           const CheckEnvironment& env);

// Starts "skyquill UPDATEMAILBOX" next to this program (waiting for it when
// `wait`). Error "Could not find ..." when it cannot be started.
Status NotifyComposerOfDownloads(bool wait);

}  // namespace viv
