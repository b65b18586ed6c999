#pragma once
// The report list of a POP3 or IMAP page after a check: which rows it shows,
// their date order, and the status line.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "checker/MailListItem.h"

namespace viv {

// The rows a page shows for a check result under MailCheckType: 0 none, 1
// only new mails, 2 all (any other value counts as 2). The result list is
// emptied (its items move to the rows).
std::vector<MailListItem> rebuildList(std::vector<MailListItem>& checkResult, int mailCheckType);

// Date order of list texts: negative when `a` comes first. Times of today
// ("hh:mm:ss", known by a colon after the first character) come before dates
// ("yyyy.mm.dd"); later times and later days come first; an unreadable time
// counts as midnight, an unreadable date as older than any date.
int compareListDates(std::string_view a, std::string_view b);

// Sorts rows newest first (stable, so equal dates keep the check's order).
void sortByDate(std::vector<MailListItem>& rows);

// The page's status line after a successful check at local time `now`:
// "%d new mails. (%d:%02d %s)" or "No new mail. (%d:%02d %s)", 12-hour clock.
std::string checkStatusText(int newMailCount, std::time_t now);

}  // namespace viv
