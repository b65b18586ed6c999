#pragma once
// "murex --check-once [MAILBOX ...]": one check of the named accounts (or of
// every account whose CHECK is on), in account-list order, each
// as the worker's check does it, for scripts, cron and machines without a
// desktop.
#include <ostream>
#include <string>
#include <vector>

#include "checker/ListRebuild.h"
#include "checker/MailCheck.h"

namespace viv {

inline constexpr int kCheckOnceOk = 0;
inline constexpr int kCheckOnceFailed = 1;
inline constexpr int kCheckOnceUsage = 2;

// Runs the checks with data files in `programFolder`. Prints on `out`, per
// account, "<name>: <status>" (the page's status text, or the error text of
// the failure) and then, after a good check, one line per listed row in the
// page's order: a tab, "new" or "seen" ("+att" appended when the mail has
// attachments), from, subject, date text and size text, tab-separated, with
// tabs and control characters in the fields made blanks. For each failed
// account a line "<name>: <reason>" goes to `err`. When mails were kept for
// the Inbox it starts "skyquill UPDATEMAILBOX" and waits for it. Returns 0
// when every check succeeded, 1 when any failed, 2 for an unknown mailbox
// name or unreadable settings.
int runCheckOnce(const std::vector<std::string>& mailboxes, const std::string& programFolder,
                 std::ostream& out, std::ostream& err);

// One printed row (without the line end).
std::string checkOnceRow(const MailListItem& row);

}  // namespace viv
