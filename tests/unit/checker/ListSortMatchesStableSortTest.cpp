// Sorting a list by a column header gives exactly the order of a stable sort
// with compareRows, on lists long enough to hold many equal keys, rows
// without a date or size, and values spanning little or all of 64 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "checker/ListSort.h"
#include "checker/MailListItem.h"

namespace viv {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct ListShape {
    const char* name;
    int rows;
    int64_t lo, hi;     // dates and sizes drawn from [lo, hi]; the first two rows with values hold both
    int withoutValue;   // in a hundred rows, how many have no date and no size
    int distinctTexts;  // From, Subject and the texts of rows without values come from so many
    int64_t step = 1;   // the values are lo plus multiples of it
};

// Texts that order differently as bytes and as letters: upper before lower
// case, a prefix before its longer forms, UTF-8 after all of ASCII; and texts
// alike in their first eight bytes.
const char* const kTexts[] = {"b",
                              "B",
                              "\xc3\xa9t\xc3\xa9",
                              "a",
                              "ab",
                              "",
                              "Re: a",
                              "a b",
                              "zz",
                              "Z",
                              "Re: Re: lunch",
                              "Re: Re: lunch!",
                              "Re: Re: Lunch",
                              "Re: Re: ",
                              "Caf\xc3\xa9",
                              "Cafe",
                              "Cb"};
constexpr int kAllTexts = static_cast<int>(std::size(kTexts));

int64_t drawn(std::mt19937_64& rng, const ListShape& shape) {
    const uint64_t steps = (static_cast<uint64_t>(shape.hi) - static_cast<uint64_t>(shape.lo)) / shape.step;
    const uint64_t k = steps == std::numeric_limits<uint64_t>::max() ? rng() : rng() % (steps + 1);
    return static_cast<int64_t>(static_cast<uint64_t>(shape.lo) + k * shape.step);
}

std::vector<MailListItem> listOf(const ListShape& shape) {
    std::mt19937_64 rng(static_cast<uint64_t>(shape.rows) * 7919 + shape.withoutValue);
    const int texts = std::min(shape.distinctTexts, kAllTexts);
    std::vector<MailListItem> rows(shape.rows);
    for (int i = 0; i < shape.rows; ++i) {
        MailListItem& row = rows[i];
        row.uid = std::to_string(i);  // unique, to tell the rows apart
        row.from = kTexts[rng() % texts];
        row.subject = kTexts[rng() % texts];
        const bool extreme = i < 2 && shape.withoutValue < 100;
        if (!extreme && static_cast<int>(rng() % 100) < shape.withoutValue) {
            row.dateText = kTexts[rng() % texts];
            row.sizeText = kTexts[rng() % texts];
            continue;
        }
        row.date = extreme ? (i == 0 ? shape.lo : shape.hi) : drawn(rng, shape);
        row.sizeBytes = extreme ? (i == 0 ? shape.hi : shape.lo) : drawn(rng, shape);
        row.dateText = std::to_string(*row.date);
        row.sizeText = std::to_string(*row.sizeBytes);
    }
    return rows;
}

std::vector<std::string> uids(const std::vector<MailListItem>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.uid);
    return out;
}

TEST(ListSortMatchesStableSort, EveryColumnBothDirections) {
    const ListShape shapes[] = {
        {"many equal dates and sizes", 3000, 1000, 1010, 5, 4},
        {"a spread of values", 20000, 0, 1000000000, 1, kAllTexts},
        {"negative and positive values", 2000, -5000, 5000, 10, kAllTexts},
        {"every row without values", 500, 0, 0, 100, kAllTexts},
        {"one value for all", 1000, 7, 7, 0, 3},
        {"values over all 64 bits", 3000, kMin, kMax, 3, kAllTexts},
        {"values and index filling 64 bits", 1024, 0, (int64_t{1} << 54) - 1, 2, kAllTexts},
        {"values one bit too wide to share 64 bits", 1024, 0, int64_t{1} << 54, 2, kAllTexts},
        {"sizes in whole kilobytes", 3000, 0, 4000 * 1024, 2, kAllTexts, 1024},
        {"dates on whole days", 3000, 86400 * 10000, 86400 * 12000, 2, kAllTexts, 86400},
        {"two rows", 2, 3, 5, 0, 2},
        {"one row", 1, 5, 5, 0, 2},
    };
    const ListColumn columns[] = {ListColumn::From, ListColumn::Subject, ListColumn::Date, ListColumn::Size};
    for (const ListShape& shape : shapes) {
        for (ListColumn column : columns) {
            for (bool descending : {false, true}) {
                std::vector<MailListItem> rows = listOf(shape);
                std::vector<MailListItem> expected = rows;
                std::stable_sort(
                    expected.begin(), expected.end(), [&](const MailListItem& x, const MailListItem& y) {
                        return descending ? compareRows(y, x, column) < 0 : compareRows(x, y, column) < 0;
                    });
                sortRows(rows, column, descending);
                EXPECT_EQ(uids(rows), uids(expected)) << shape.name << ", column " << static_cast<int>(column)
                                                      << (descending ? ", descending" : ", ascending");
                EXPECT_EQ(rows, expected) << shape.name;  // every field moved with its row
            }
        }
    }
}

}  // namespace
}  // namespace viv
