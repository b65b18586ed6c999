#pragma once
// The rows a POP3 or IMAP account's report page shows and what the page
// remembers between operations, with the steps that apply the worker's
// outcomes to them. The user-interface thread's alone: the worker gets a copy
// of the rows or of the selection and returns an outcome.
#include <cstddef>
#include <ctime>
#include <vector>

#include "checker/ListSort.h"
#include "checker/MailActions.h"
#include "checker/MailCheck.h"
#include "checker/MailListItem.h"

namespace viv {

struct MailPage {
    // The rows shown (reused by the next check for mails already seen, so
    // they are not fetched again: pass them as its shownRows).
    std::vector<MailListItem> rows;
    ListSortOrder sortOrder;  // the last column sort
    // As the last check found the server: false when its rows are known by
    // number only.
    bool uidlSupported = true;
    // The user has not yet agreed in this run to delete by number.
    bool askDeleteWithoutUidl = true;
};

// After a good check: the rows for MailCheckType (rebuildList; the outcome's
// items are used up), POP3 and IMAP rows newest first, webmail rows in the
// site's order.
void showCheckResult(MailPage& page, CheckOutcome& outcome, MailCheckType mailCheckType, bool webmail);

// A copy of the selected rows (indices into page.rows) for a worker job,
// each once, in the order given. An index past the rows makes the whole
// selection empty: the page changed under it.
MailSelection selectionOf(const MailPage& page, const std::vector<size_t>& selected);

// The question to ask before a delete starts: whether the user must agree to
// delete by number (asked once a run; a yes is remembered by
// noteWithoutUidlAnswer).
bool needsWithoutUidlQuestion(const MailPage& page);
void noteWithoutUidlAnswer(MailPage& page, bool yes);
// The yes to pass to DeleteSelectedOnServer when no question is pending.
inline bool withoutUidlConfirmed(const MailPage& page) {
    return !page.askDeleteWithoutUidl;
}

// Removes the rows of the mails a delete reports gone (matched by identity,
// or by number for rows without one); the other rows keep their order.
void removeDeletedRows(MailPage& page, const std::vector<MailRowId>& deleted);

// Whether a row is the mail an identity names.
bool isSameMail(const MailListItem& row, const MailRowId& id);

}  // namespace viv
