#include "checker/ListRebuild.h"

#include <utility>

#include "base/Strings.h"
#include "checker/ListSort.h"

namespace viv {

std::vector<MailListItem> rebuildList(std::vector<MailListItem>& checkResult, MailCheckType mailCheckType) {
    // The rows are the result's own list, filtered where it stands: a check
    // of every mail hands over its list as it is, and a list of a hundred
    // thousand rows is neither moved row by row nor allocated again.
    std::vector<MailListItem> rows;
    if (mailCheckType == MailCheckType::NewMail)
        std::erase_if(checkResult, [](const MailListItem& item) { return !item.isNew; });
    if (mailCheckType != MailCheckType::CountOnly)
        rows = std::move(checkResult);
    checkResult.clear();
    return rows;
}

void sortByDate(std::vector<MailListItem>& rows) {
    sortRows(rows, ListColumn::Date, true);
}

std::string checkStatusText(int newMailCount, std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    int hour = local.tm_hour > 12 ? local.tm_hour - 12 : local.tm_hour;
    const char* half = local.tm_hour < 12 ? "am" : "pm";
    if (newMailCount > 0)
        return format("%d new mails. (%d:%02d %s)", newMailCount, hour, local.tm_min, half);
    return format("No new mail. (%d:%02d %s)", hour, local.tm_min, half);
}

}  // namespace viv
