#include "checker/ListSort.h"

#include <algorithm>
#include <cmath>

#include "base/Strings.h"

namespace viv {

namespace {

template <typename T>
std::weak_ordering byValue(const std::optional<T>& a, const std::optional<T>& b, const std::string& ta,
                           const std::string& tb) {
    if (a && b)
        return *a <=> *b;
    if (a || b)
        return a ? std::weak_ordering::greater : std::weak_ordering::less;
    return ta.compare(tb) <=> 0;
}

}  // namespace

std::weak_ordering compareRows(const MailListItem& a, const MailListItem& b, ListColumn column) {
    switch (column) {
        case ListColumn::From:
            return a.from.compare(b.from) <=> 0;
        case ListColumn::Subject:
            return a.subject.compare(b.subject) <=> 0;
        case ListColumn::Date:
            return byValue(a.date, b.date, a.dateText, b.dateText);
        case ListColumn::Size:
            return byValue(a.sizeBytes, b.sizeBytes, a.sizeText, b.sizeText);
    }
    return std::weak_ordering::equivalent;
}

void sortRows(std::vector<MailListItem>& rows, ListColumn column, bool descending) {
    std::stable_sort(rows.begin(), rows.end(), [&](const MailListItem& x, const MailListItem& y) {
        return descending ? compareRows(y, x, column) < 0 : compareRows(x, y, column) < 0;
    });
}

void sortRows(std::vector<MailListItem>& rows, const ListSortOrder& order) {
    if (order.column)
        sortRows(rows, *order.column, order.descending);
}

std::optional<int64_t> parseSizeText(std::string_view text) {
    text = trimView(text);
    size_t i = 0;
    double whole = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            whole = whole * 10 + (c - '0');
            digits = true;
        } else if (c != ',' || !digits) {
            break;
        }
    }
    if (!digits)
        return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        bool fraction = false;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
            whole += (text[i] - '0') * scale;
            fraction = true;
        }
        if (!fraction)
            return std::nullopt;
    }
    std::string_view unit = trimView(text.substr(i));
    double factor;
    if (unit.empty() || iequals(unit, "B") || iequals(unit, "bytes"))
        factor = 1;
    else if (iequals(unit, "K") || iequals(unit, "KB"))
        factor = 1024.0;
    else if (iequals(unit, "M") || iequals(unit, "MB"))
        factor = 1048576.0;
    else if (iequals(unit, "G") || iequals(unit, "GB"))
        factor = 1073741824.0;
    else
        return std::nullopt;
    double bytes = std::round(whole * factor);
    // A text of absurd length reads as no size rather than overflowing.
    if (!(bytes < 9.0e18))
        return std::nullopt;
    return static_cast<int64_t>(bytes);
}

}  // namespace viv
