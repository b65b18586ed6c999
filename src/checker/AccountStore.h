#pragma once
// Loading and storing the accounts in the settings file (sections WEBMAIL,
// POP3 and IMAP, keys "<KEY><index>" and COUNT), with the companion changes a
// rename or a removal makes to uidl.ini and to the WEBPAGE section. Timers and
// pages belong to the user interface: these functions say what it must do
// with them instead of doing it.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Result.h"
#include "checker/AccountList.h"
#include "checker/CheckerSettings.h"
#include "checker/WebmailTypeName.h"
#include "platform/IniDocument.h"
#include "platform/ProfileFile.h"

namespace viv {

// The two files the account operations touch.
struct AccountFiles {
    std::string settings;  // murex.ini
    std::string uidl;      // uidl.ini
};
// "murex.ini" and "uidl.ini" in `folder`.
AccountFiles accountFilesIn(const std::string& folder);

// At most this many entries of one kind are read, whatever COUNT says.
inline constexpr int kMaxAccountsPerKind = 10000;

// Appends the accounts stored in `settings` to `list`: all WEBMAIL entries,
// then POP3, then IMAP, each in index order. A WEBMAIL entry is always kept
// (its type looked up by name in `types`, -1 when unknown); a POP3 or IMAP
// entry lacking MAILBOX, SERVER, USER or a positive INTERVAL (IMAP: also
// PASSWORD) is skipped without a message, its keys left in the file. COUNT is
// bounded by the keys the section really holds.
void loadAccounts(const IniDocument& settings, const WebmailTypeNames& types, AccountList& list);

// What the user interface must do with one account's check timer.
struct TimerChange {
    int timerId = 0;
    std::string accountName;
    // Kill the timer; then, when `start`, start it again with periodMs. When
    // it cannot be started the user sees timerResourceEmptyText(accountName).
    bool start = false;
    int64_t periodMs = 0;
};

struct KindSaveResult {
    Status saved;                            // writing the settings file
    std::vector<TimerChange> timers;         // one per account of the kind, list order
    std::vector<int> pagesClearedOfNewMail;  // their tab loses the new-mail image
};

// The in-memory half of saveAccountsOfKind: every account key of the kind's
// section ("<KEY><digits>", COUNT) is deleted, then each account of the kind
// in `list` is written with index 0, 1, ... and COUNT when above 0. Other
// lines of the section stay.
void writeAccountsOfKind(IniDocument& ini, const AccountList& list, AccountKind kind,
                         const WebmailTypeNames& types);

// Rewrites the accounts of `kind` from `list` as one atomic replace of the
// file: every account key of the section ("<KEY><digits>", COUNT) is deleted,
// then each account of the kind is written with index 0, 1, ... in list order,
// and COUNT when above 0. Other lines of the section are kept. A webmail
// account of unknown type keeps its stored SERVER text. An account switched
// off that still shows new mail has its count cleared here.
KindSaveResult saveAccountsOfKind(ProfileFile& settings, AccountList& list, AccountKind kind,
                                  const WebmailTypeNames& types);

// "Failed to check %s. Timer resource is empty."
std::string timerResourceEmptyText(const std::string& accountName);

// After the account's name changed from oldName to account.name: moves its
// identity section in uidl.ini (keys "0", "1", ... up to the first empty
// value; a stale section under the new name is replaced) in one atomic
// replace, and copies a non-empty WEBPAGE entry of the old name to the new one
// (the old entry stays). Files that do not exist are not created. The account
// section itself is written by the next saveAccountsOfKind.
Status renameAccount(const AccountFiles& files, const MailAccount& account, const std::string& oldName);

struct RemovedAccount {
    int timerId = 0;    // kill this timer
    int pageIndex = 0;  // remove this page; later pages moved down by one
    AccountKind kind = AccountKind::Pop3;
    std::string name;
    Status saved;  // first failure writing uidl.ini or the settings file
};

// Removes the account on page `pageIndex` (after the user confirmed): its
// identity section in uidl.ini and, for POP3/IMAP, its WEBPAGE entry are
// deleted, it leaves `list`, and the section of its kind is rewritten from the
// remaining accounts (one atomic replace with the WEBPAGE change). Errors,
// with nothing changed: EBUSY while the account is busy (refused silently),
// ENOENT when no account has that page.
Result<RemovedAccount> removeAccount(const AccountFiles& files, AccountList& list, int pageIndex,
                                     const WebmailTypeNames& types);

// The settings half of shutting down: writes the window placement and, for
// each account whose current column text (currentColumns[i] for list position
// i; missing entries count as unchanged) differs from the stored one, its
// COLUMN key. Runs at most once per list; later calls do nothing.
Status saveOnShutdown(ProfileFile& settings, AccountList& list, const WindowPlacement& window,
                      const std::vector<std::string>& currentColumns);

}  // namespace viv
