/*
 * Applies worker outcomes to a report page: the rows of a check, copies of selected rows for a
 * job, the one-time question before deleting by number, and the removal of deleted rows.
 */
#include "checker/MailPage.h"

#include <algorithm>

#include "checker/ListRebuild.h"

namespace viv {

void showCheckResult(MailPage& page, CheckOutcome& outcome, MailCheckType mailCheckType, bool webmail) {
    page.rows = rebuildList(outcome.items, mailCheckType);
    if (!webmail)
        sortByDate(page.rows);
    page.uidlSupported = outcome.uidlSupported;
}

MailSelection selectionOf(const MailPage& page, const std::vector<size_t>& selected) {
    MailSelection s;
    std::vector<size_t> taken;
    for (size_t i : selected) {
        // Any index past the end discards the whole selection, including rows already collected.
        if (i >= page.rows.size())
            return {};
        // A repeated index is skipped, so each row is copied once.
        if (std::find(taken.begin(), taken.end(), i) != taken.end())
            continue;
        taken.push_back(i);
        const MailListItem& row = page.rows[i];
        s.rows.push_back({row.uid, row.number, row.mailbox});
    }
    // An empty selection is never the whole list, even on an empty page.
    s.wholeList = !s.rows.empty() && s.rows.size() == page.rows.size();
    return s;
}

bool needsWithoutUidlQuestion(const MailPage& page) {
    return !page.uidlSupported && page.askDeleteWithoutUidl;
}

void noteWithoutUidlAnswer(MailPage& page, bool yes) {
    if (yes)
        page.askDeleteWithoutUidl = false;
}

bool isSameMail(const MailListItem& row, const MailRowId& id) {
    // If either side has a uid, the uid and the mailbox must both match. The number is compared
    // only when both uids are empty.
    if (!id.uid.empty() || !row.uid.empty())
        return row.uid == id.uid && row.mailbox == id.mailbox;
    return row.number == id.number;
}

void removeDeletedRows(MailPage& page, const std::vector<MailRowId>& deleted) {
    std::erase_if(page.rows, [&](const MailListItem& row) {
        return std::any_of(deleted.begin(), deleted.end(),
                           [&](const MailRowId& id) { return isSameMail(row, id); });
    });
}

}  // namespace viv
