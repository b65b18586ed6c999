#include "checker/ListRebuild.h"

#include <algorithm>

#include "base/Strings.h"

namespace viv {

std::vector<MailListItem> rebuildList(std::vector<MailListItem>& checkResult, int mailCheckType) {
    std::vector<MailListItem> rows;
    if (mailCheckType != 0) {
        for (MailListItem& item : checkResult)
            if (mailCheckType != 1 || item.isNew)
                rows.push_back(std::move(item));
    }
    checkResult.clear();
    return rows;
}

namespace {

// Three numbers separated by `sep`; -1 when the text is not of that form.
long long tripleKey(std::string_view text, char sep, int width1) {
    long long parts[3];
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        size_t end = text.find(sep, pos);
        if (i == 2)
            end = text.size();
        if (end == std::string_view::npos || end == pos)
            return -1;
        auto v = parseInt64(text.substr(pos, end - pos));
        if (!v || *v < 0 || *v > (i == 0 ? width1 : 99))
            return -1;
        parts[i] = *v;
        pos = end + 1;
    }
    return (parts[0] * 100 + parts[1]) * 100 + parts[2];
}

bool isTimeText(std::string_view t) {
    return t.size() > 1 && t.find(':', 1) != std::string_view::npos;
}

}  // namespace

int compareListDates(std::string_view a, std::string_view b) {
    if (a == b)
        return 0;
    bool ta = isTimeText(a), tb = isTimeText(b);
    if (ta != tb)
        return ta ? -1 : 1;
    long long ka, kb;
    if (ta) {
        ka = std::max(0LL, tripleKey(a, ':', 99));
        kb = std::max(0LL, tripleKey(b, ':', 99));
    } else {
        ka = tripleKey(a, '.', 9999);
        kb = tripleKey(b, '.', 9999);
    }
    if (ka == kb)
        return 0;
    return ka > kb ? -1 : 1;
}

void sortByDate(std::vector<MailListItem>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const MailListItem& x, const MailListItem& y) {
        return compareListDates(x.dateText, y.dateText) < 0;
    });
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
