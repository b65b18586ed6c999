#pragma once
// The report list of a POP3 or IMAP page after a check: which rows it shows,
// their date order, and the status line.
#include <ctime>
#include <string>
#include <vector>

#include "checker/CheckerSettings.h"
#include "checker/MailListItem.h"

namespace viv {

// The rows a page shows for a check result under MailCheckType: 0 none, 1
// only new mails, 2 all (any other value counts as 2). The result list is
// emptied (its items move to the rows).
std::vector<MailListItem> rebuildList(std::vector<MailListItem>& checkResult, MailCheckType mailCheckType);

// Sorts rows newest first by their date values (stable, so equal dates keep
// the check's order); rows without a date come last.
void sortByDate(std::vector<MailListItem>& rows);

// The page's status line after a successful check at local time `now`:
// "%d new mails. (%d:%02d %s)" or "No new mail. (%d:%02d %s)", 12-hour clock.
std::string checkStatusText(int newMailCount, std::time_t now);

}  // namespace viv
