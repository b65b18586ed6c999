// Applying and writing the COLUMN text of an account's list.
#include <gtest/gtest.h>

#include "checker/ColumnWidths.h"

namespace viv {
namespace {

TEST(ColumnWidths, AppliedToTheDefaults) {
    const std::vector<int> defaults = {100, 200, 100, 50};
    struct Case {
        const char* text;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"", {100, 200, 100, 50}},
        {"120,220,110,60", {120, 220, 110, 60}},
        {"120,,110", {120, 200, 110, 50}},  // an empty element keeps the default
        {",,,70", {100, 200, 100, 70}},
        {"1,2,3,4,5,6", {1, 2, 3, 4}},        // elements beyond the columns are ignored
        {"0,x,-5,99999", {0, 200, 100, 50}},  // not a usable width: default
        {" 80 , 90", {80, 90, 100, 50}},
        {"99999999999999999999999,7", {100, 7, 100, 50}},
        {",", {100, 200, 100, 50}},
    };
    for (const auto& c : cases) EXPECT_EQ(columnWidthsFromText(c.text, defaults), c.expected) << c.text;
    EXPECT_TRUE(columnWidthsFromText("1,2", {}).empty());
}

TEST(ColumnWidths, LongTextIsReadOnlyAsFarAsTheColumns) {
    std::string text = "5," + std::string(1 << 20, ',');
    EXPECT_EQ(columnWidthsFromText(text, {1, 2}), (std::vector<int>{5, 2}));
}

TEST(ColumnWidths, TextRoundTrip) {
    std::vector<int> widths = {120, 220, 110, 60};
    EXPECT_EQ(columnWidthsText(widths), "120,220,110,60");
    EXPECT_EQ(columnWidthsFromText(columnWidthsText(widths), {1, 1, 1, 1}), widths);
    EXPECT_EQ(columnWidthsText({}), "");
}

}  // namespace
}  // namespace viv
