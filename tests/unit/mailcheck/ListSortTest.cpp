// Sorting the report list by a column header: text columns by their bytes,
// Date and Size by the values behind their texts, and the click rules.
#include <gtest/gtest.h>

#include "checker/ListSort.h"
#include "checker/MailItemBuilder.h"
#include "checker/MailPage.h"

namespace viv {
namespace {

MailListItem sized(int64_t bytes, const char* subject) {
    MailListItem row;
    row.subject = subject;
    setListSize(row, bytes);
    return row;
}

MailListItem dated(std::optional<std::time_t> when, const char* text, const char* subject) {
    MailListItem row;
    row.subject = subject;
    row.date = when;
    row.dateText = text;
    return row;
}

std::string subjects(const std::vector<MailListItem>& rows) {
    std::string s;
    for (const auto& r : rows) s += r.subject + std::string(" ");
    return s;
}

TEST(ListSort, SizeSortsByBytesNotByText) {
    std::vector<MailListItem> rows = {sized(9728, "9.5K"), sized(10485760, "10.0M"), sized(1023, "1023"),
                                      sized(1024, "1.0K"), sized(2000000, "1.9M")};
    EXPECT_EQ(rows[0].sizeText, "9.5K");
    EXPECT_EQ(rows[1].sizeText, "10.0M");
    sortRows(rows, ListColumn::Size, true);
    EXPECT_EQ(subjects(rows), "10.0M 1.9M 9.5K 1.0K 1023 ");
    sortRows(rows, ListColumn::Size, false);
    EXPECT_EQ(subjects(rows), "1023 1.0K 9.5K 1.9M 10.0M ");
}

TEST(ListSort, DateSortsByTimeNotByText) {
    // A time of today against older days and a later year: as text "09:05:00"
    // and "2011.02.24" order by their first digit.
    const std::time_t today = 1709630700;  // 2024-03-05 09:25 UTC
    std::vector<MailListItem> rows = {
        dated(today - 86400 * 4750, "2011.02.24", "2011"),
        dated(today, "09:25:00", "today"),
        dated(std::nullopt, "", "none"),
        dated(today - 3600, "08:25:00", "earlier today"),
        dated(today - 86400, "2024.03.04", "yesterday"),
    };
    sortRows(rows, ListColumn::Date, true);
    EXPECT_EQ(subjects(rows), "today earlier today yesterday 2011 none ");
    sortRows(rows, ListColumn::Date, false);
    EXPECT_EQ(subjects(rows), "none 2011 yesterday earlier today today ");
}

TEST(ListSort, TextColumnsAreByteWise) {
    std::vector<MailListItem> rows(4);
    const char* froms[] = {"b", "B", "\xc3\xa9", "a"};  // the UTF-8 byte above every ASCII one
    for (size_t i = 0; i < rows.size(); ++i) rows[i].from = rows[i].subject = froms[i];
    sortRows(rows, ListColumn::From, false);
    EXPECT_EQ(subjects(rows), "B a b \xc3\xa9 ");
    sortRows(rows, ListColumn::Subject, true);
    EXPECT_EQ(subjects(rows), "\xc3\xa9 b a B ");
}

TEST(ListSort, RowsWithoutValuesComeFirstAscendingAndOrderByText) {
    // A site's texts that read as no size or date.
    MailListItem big = sized(5000, "big"), odd1, odd2;
    odd1.subject = "odd1";
    odd1.sizeText = "n/a";
    odd1.dateText = "soon";
    odd2.subject = "odd2";
    odd2.sizeText = "?";
    odd2.dateText = "later";
    MailListItem old = dated(1000, "1970.01.01", "old");
    EXPECT_TRUE(compareRows(odd1, big, ListColumn::Size) < 0);
    EXPECT_TRUE(compareRows(big, odd2, ListColumn::Size) > 0);
    EXPECT_TRUE(compareRows(odd1, odd2, ListColumn::Size) > 0);  // "n/a" after "?"
    EXPECT_TRUE(compareRows(odd1, old, ListColumn::Date) < 0);
    EXPECT_TRUE(compareRows(odd1, odd2, ListColumn::Date) > 0);  // "soon" after "later"
    EXPECT_TRUE(compareRows(big, big, ListColumn::Size) == 0);
}

TEST(ListSort, EqualRowsKeepTheirOrder) {
    std::vector<MailListItem> rows = {sized(10, "first"), sized(20, "big"), sized(10, "second")};
    sortRows(rows, ListColumn::Size, true);
    EXPECT_EQ(subjects(rows), "big first second ");
    sortRows(rows, ListColumn::Size, false);
    EXPECT_EQ(subjects(rows), "first second big ");
}

TEST(ListSort, ClickRules) {
    struct Click {
        ListColumn column;
        bool descending;
    } clicks[] = {
        {ListColumn::Subject, true},   // the first sort of a page is descending
        {ListColumn::Subject, false},  // the same column again reverses
        {ListColumn::Size, false},     // another column keeps the direction
        {ListColumn::Size, true},     {ListColumn::Date, true},
        {ListColumn::From, true},     {ListColumn::From, false},
    };
    ListSortOrder order;
    std::vector<MailListItem> rows = {sized(1, "a"), sized(3, "c"), sized(2, "b")};
    for (const Click& c : clicks) {
        order = order.clicked(c.column);
        EXPECT_EQ(order.column, c.column);
        EXPECT_EQ(order.descending, c.descending) << static_cast<int>(c.column);
    }
    ListSortOrder none;
    sortRows(rows, none);  // no column yet: the rows stay as they are
    EXPECT_EQ(subjects(rows), "a c b ");
    sortRows(rows, ListSortOrder{}.clicked(ListColumn::Subject).clicked(ListColumn::Subject));
    EXPECT_EQ(subjects(rows), "a b c ");
}

TEST(ListSort, SizeTexts) {
    struct Row {
        const char* text;
        std::optional<int64_t> bytes;
    } rows[] = {
        {"1023", 1023},
        {"1.0K", 1024},
        {"9.5K", 9728},
        {"1024.0K", 1048576},
        {"10.0M", 10485760},
        {" 12 KB ", 12288},
        {"3kb", 3072},
        {"1,234 bytes", 1234},
        {"512 B", 512},
        {"2GB", 2147483648},
        {"0", 0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.5X", std::nullopt},
        {"12.", std::nullopt},
        {".5K", std::nullopt},
        {",5", std::nullopt},
        {"-3", std::nullopt},
        {"99999999999999999999G", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(parseSizeText(r.text), r.bytes) << '"' << r.text << '"';
    // The list's own texts read back near their bytes.
    for (int64_t bytes : {0LL, 1023LL, 1024LL, 9728LL, 1048575LL, 1048576LL, 123456789LL}) {
        auto back = parseSizeText(formatSizeText(bytes));
        ASSERT_TRUE(back) << bytes;
        EXPECT_LE(std::llabs(*back - bytes), bytes / 200 + 1) << bytes;
    }
}

}  // namespace
}  // namespace viv
