#pragma once
// Sorting the report list by a column header. From and Subject order by the
// bytes of their texts; Date and Size by the values behind their texts (a
// time; bytes), because their display forms ("9.5K" against "10.0M", a time
// of today against an older day) do not sort as text the way they read.
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "checker/MailListItem.h"

namespace viv {

enum class ListColumn { From, Subject, Date, Size };

// Which column the list was sorted by last and in which direction. A click on
// that column again reverses the direction; another column keeps it; the
// first sort of a page is descending.
struct ListSortOrder {
    std::optional<ListColumn> column;  // none before the first sort
    bool descending = true;

    ListSortOrder clicked(ListColumn c) const {
        ListSortOrder next = *this;
        if (column == c)
            next.descending = !descending;
        next.column = c;
        return next;
    }
};

// Ascending order of two rows in a column. A row without a value comes before
// every row with one; two rows without values compare by their texts.
std::weak_ordering compareRows(const MailListItem& a, const MailListItem& b, ListColumn column);

// Sorts the rows by the column in the direction; equal rows keep their order.
void sortRows(std::vector<MailListItem>& rows, ListColumn column, bool descending);
// The same by a sort order; nothing happens when it names no column.
void sortRows(std::vector<MailListItem>& rows, const ListSortOrder& order);

// The bytes a size text stands for: a number (digits, "," between thousands,
// an optional fraction) and an optional unit after optional blanks: none, "B"
// or "bytes" (bytes), "K"/"KB", "M"/"MB", "G"/"GB" (powers of 1024), case
// ignored. Reads this list's own texts and the forms web sites show; none
// for anything else.
std::optional<int64_t> parseSizeText(std::string_view text);

}  // namespace viv
