#pragma once
// The mail actions of a POP3 or IMAP page that the worker runs: delete on the
// server, save to the local Inbox and view, plus the hand-over of downloaded
// mails to the composer program.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Result.h"
#include "checker/MailCheck.h"

namespace viv {

// A mail the user picked, as the worker finds it again on the server: by
// its identity, or by its number when the server gave none (POP3 without
// UIDL). mailbox: the rule mailbox that listed a webmail row.
struct MailRowId {
    std::string uid;
    int64_t number = 0;
    int mailbox = 0;

    bool operator==(const MailRowId&) const = default;
};

// A copy of the page's selection taken on the user-interface thread when
// the operation starts (see selectionOf in MailPage.h).
struct MailSelection {
    std::vector<MailRowId> rows;  // in the order they were selected
    bool wholeList = false;       // every row of the page is selected
};

// What a mail action did, for the user-interface thread to apply.
struct ActionOutcome {
    bool ok = false;
    int error = 0;                   // CheckError; 0 when none
    std::string reason;              // in plain words, never a password
    std::vector<MailRowId> deleted;  // the selected mails now gone from the server, each once
    int saved = 0;                   // mails stored for the Inbox
    std::string viewPath;            // the file handed to the viewer
    // Nothing was done: the server gives no identities, so the user must
    // first agree to delete by number (ask, then start again with the yes).
    bool needsWithoutUidlAnswer = false;
};

// Deletes the selected mails on the server, each found again by its
// identity (POP3 without UIDL: by its number, and only when the whole list
// is selected and `withoutUidlConfirmed` carries the user's yes; without it
// nothing is done and needsWithoutUidlAnswer is set). POP3 ends with QUIT and
// counts the mails as deleted only when the server confirms it; IMAP
// expunges. Errors: the login's, 10 (SELECT), 9/12 (the server did not
// confirm), 13 "Cannot delete because this server does not support UIDL."
// (without UIDL and not the whole list).
ActionOutcome DeleteSelectedOnServer(const MailAccountSettings& account, MailCheckState& state,
                                     const MailSelection& selected, const CheckEnvironment& env,
                                     bool withoutUidlConfirmed);

// Fetches each selected mail in full and stores it as "dwnld<n>.eml".
// Errors: the login's, 10 (SELECT), 8 (a fetch failed; stops there), 13 (a
// store failed). The caller then starts the composer's import.
ActionOutcome SaveSelectedToInbox(const MailAccountSettings& account, MailCheckState& state,
                                  const MailSelection& selected, const CheckEnvironment& env);

// With exactly one row selected: fetches the mail and opens it, with the
// desktop's program for ".eml" files (written to "vivorizud.eml" in the
// program folder) when env.settings.useDefaultViewer, else with the composer
// program's viewer from a private temporary file. Anything but one selected
// row does nothing (ok false, error 0). Errors: 6, 8, 10, or the start's
// "Could not find %1.".
ActionOutcome ViewSelected(const MailAccountSettings& account, MailCheckState& state,
                           const MailSelection& selected, const CheckEnvironment& env);

// Starts "skyquill UPDATEMAILBOX" next to this program (waiting for it when
// `wait`). Error "Could not find ..." when it cannot be started.
Status NotifyComposerOfDownloads(bool wait);

}  // namespace viv
