/*
 * Checks the list formatters against fixed tables: sizes become plain byte counts or one-decimal K
 * and M figures, and date header texts become a time of day when they fall on the same local day
 * as a given clock, otherwise a dotted date. The date test pins TZ to one zone and puts the old
 * value back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "mail/ListFormat.h"

namespace viv {
namespace {

TEST(FormatSize, Table) {
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1023, "1023"},
        {1024, "1.0K"},
        {1536, "1.5K"},
        {1048575, "1024.0K"},
        {1048576, "1.0M"},
        {5 * 1048576 + 104858, "5.1M"},
        {int64_t(3) << 32, "12288.0M"},
    };
    // 1048575 shows the K form runs to just under 1048576 and rounds 1023.999 up to 1024.0; 3 <<
    // 32 gives 12288.0M, so the table holds no unit past M.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(formatSize(c.bytes), c.text);
    }
}

TEST(FormatDate, TodayShowsTimeOtherDaysTheDate) {
    const char* old = std::getenv("TZ");
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", "Asia/Seoul", 1);  // UTC+9, no daylight saving
    tzset();
    const std::time_t now = 1200392430;  // 2008-01-15 19:20:30 in Seoul
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Tue, 15 Jan 2008 10:20:30 +0900", "10:20:30"},
        {"  Tue, 15 Jan 2008 00:00:00 +0900\r\n", "00:00:00"},
        {"Mon, 14 Jan 2008 23:59:59 +0900", "2008.01.14"},
        {"Mon, 14 Jan 2008 15:00:00 GMT", "00:00:00"},  // already the 15th in Seoul
        {"Mon, 14 Jan 2008 14:59:59 GMT", "2008.01.14"},
        {"Wed, 15 Jan 2007 10:00:00 +0900", "2007.01.15"},
        {"1 Jan 2040", "2038.01.19"},
        {"not a date", "00:00:00"},
        {"", ""},
        {" \t\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatDate(c.text, now), c.shown);
    }
    // The one-argument form reads the real clock, so only a non-empty result can be checked.
    EXPECT_FALSE(formatDate("Tue, 15 Jan 2008 10:20:30 +0900").empty());
    if (saved)
        setenv("TZ", saved->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace viv
