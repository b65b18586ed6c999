#include "checker/ListRebuild.h"

#include "base/Strings.h"
#include "checker/ListSort.h"

namespace viv {

std::vector<MailListItem> rebuildList(std::vector<MailListItem>& checkResult, MailCheckType mailCheckType) {
    std::vector<MailListItem> rows;
    if (mailCheckType != MailCheckType::CountOnly) {
        for (MailListItem& item : checkResult)
            if (mailCheckType != MailCheckType::NewMail || item.isNew)
                rows.push_back(std::move(item));
    }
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
