/*
 * Checks ParseMailDate against one table of date texts and their expected seconds since the epoch.
 * The table runs under four TZ settings, so a result that leaks the process's local zone shows up
 * as a failure. TzScope sets TZ for one loop pass and restores it when destroyed. Further tests
 * pin down that only six tokens are read and that very long or odd input still gives a bounded
 * value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "mail/MailDate.h"

namespace viv {
namespace {

// kBad marks text the parser rejects; kMax is what years past the end of the range give. Two-digit
// 71 gives 31536000, one 365-day year, while 70 gives kMax.
constexpr int32_t kBad = kMailDateInvalid;
constexpr int32_t kMax = kMailDateMax;

struct Case {
    const char* text;
    int32_t expected;
};

// Values are seconds since the epoch, worked out independently of the parser.
const Case kCases[] = {
    // Common shapes.
    {"Tue, 15 Jan 2008 10:20:30 +0900", 1200360030},
    {"15 Jan 2008 01:20:30 GMT", 1200360030},
    {"Tuesday, 15 Jan 08 10:20:30 EST", 1200410430},
    {"Jan 15 2008 10:20:30", 1200392430},
    {"Tue Jan 15 10:20:30 2008", 1200392430},
    {"tue, 15 JAN 2008 10:20:30 gmt", 1200392430},
    {"15 Jan 2008 10:20:30 UT", 1200392430},
    {"15 Jan 2008 10:20:30 UTC", 1200392430},
    {"15 Jan 2008 10:20:30 MEST", 1200385230},
    {"15 Jan 2008 10:20:30 CEST", 1200385230},
    {"15 Jan 2008 10:20:30 MESZ", 1200385230},
    {"15 Jan 2008 10:20:30 +0930", 1200358230},
    {"15 Jan 2008 10:20:30 -0000", 1200392430},
    {"Mon, 15 Jan 2008 10:20:30 +0100 (CET) extra words", 1200388830},
    {"Fri, 29 Feb 2008 12:00:00 +0000", 1204286400},
    {"08 Jan 15", 1420675200},
    {"20080115", 1200355200},
    {"20080015", 1197676800},  // month 0 rolls back into December
    {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
    {"Wed, 31 Dec 1969 23:59:58 GMT", -2},
    {"13 Dec 1901 20:45:52 GMT", -2147483647 - 1},
    {"31 Dec 2037 23:59:59 GMT", 2145916799},
    // Hyphens: a signed number is a zone only with four digits.
    {"15-Jan-08 10:20:30 GMT", 1200392430},
    {"15 Jan 2008 10:20:30 +05", kBad},
    {"15 Jan 2008 10:20:30 +123456", kBad},
    // Comments.
    {"Tue, 15 Jan 2008 10:20:30 +0900 (KST)", 1200360030},
    {"15 Jan 2008 10:20:30 +0900 (KST)", 1200360030},
    {"15 (a (nested) comment) Jan 2008 10:20:30 GMT", 1200392430},
    {"15 Jan 2008 (unterminated KST", 1200355200},
    {"15 Jan (escaped \\) paren) 2008", 1200355200},
    // Time: exactly the characters it used.
    {"15 Jan 2008 1:2:3 GMT", 1200358923},
    {"15 Jan 2008 10:20:30", 1200392430},
    {"15 Jan 2008 10:20 GMT", kBad},
    // Years.
    {"1 Jan 70 00:00:00 GMT", kMax},
    {"1 Jan 71 00:00:00 GMT", 31536000},
    {"15 Jan 2038 00:00:00 GMT", kMax},
    {"31 Dec 2037 23:59:59 -1259", 2145963539},
    {"20379915", kMax},  // month 98 of 2037 is in 2045
    {"1 Jan 1900 00:00:00 GMT", kBad},
    {"15 Jan 99999999999999999999999999 10:20:30", kMax},
    {"99999999999999999999999999 Jan 2008", kBad},
    // Zones.
    {"15 Jan 2008 10:20:30 -1300", 1200392430},
    {"15 Jan 2008 10:20:30 +9999", 1200392430},
    {"15 Jan 2008 10:20:30 GMT GMT", kBad},
    {"15 Jan 2008 10:20:30 GMT +0900", kBad},
    // Daylight-saving edges of Europe/Berlin do not matter.
    {"Sun, 30 Mar 2008 02:30:00 GMT", 1206844200},
    {"Sun, 26 Oct 2008 02:30:00 GMT", 1224988200},
    // Failures.
    {"", kBad},
    {"   ", kBad},
    {"10:20:30", kBad},
    {"15 January 2008", kBad},
    {"Tues, 15 Jan 2008", kBad},
    {"15 Jan 2008 10:20:30 KST", kBad},
    {"0 Jan 2008", kBad},
    {"32 Jan 2008", kBad},
    {"15 Jan", kBad},
    {"20080115 20080116", kBad},
    {"15 Jan 2008 10:20:30 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", kBad},
};

// Sets TZ for its own lifetime. An absent TZ is remembered as such and unset again on destruction,
// rather than being left set.
class TzScope {
  public:
    explicit TzScope(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", tz, 1);
        // tzset after each change makes the C library reread TZ; without it, local-time calls may
        // keep using the previous zone.
        tzset();
    }
    ~TzScope() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

// A text without a zone reads as UTC in every TZ: "Jan 15 2008 10:20:30" gives 1200392430, the
// same as the GMT row, and the +0900 row is 32400 seconds, nine hours, less.
TEST(ParseMailDate, TableIsTheSameInEveryTimeZone) {
    for (const char* tz : {"UTC", "Europe/Berlin", "Asia/Seoul", "America/New_York"}) {
        TzScope scope(tz);
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(tz) + ": " + c.text);
            EXPECT_EQ(ParseMailDate(c.text), c.expected);
        }
    }
}

// "Tue" makes the second GMT the seventh token, which is ignored; without the weekday it becomes
// the sixth token and the text is rejected.
TEST(ParseMailDate, OnlySixTokensAreRead) {
    // The seventh token (a second zone) is never looked at.
    EXPECT_EQ(ParseMailDate("Tue 15 Jan 2008 10:20:30 GMT GMT"), 1200392430);
    // ... but as the sixth it is.
    EXPECT_EQ(ParseMailDate("15 Jan 2008 10:20:30 GMT GMT"), kBad);
}

TEST(ParseMailDate, HostileInputIsBounded) {
    // 65536 opening parentheses make one unterminated comment; the parser must still return kBad.
    std::string s(1 << 16, '(');
    EXPECT_EQ(ParseMailDate(s), kBad);
    // A year of 65536 digits saturates to kMax instead of failing.
    std::string digits(1 << 16, '9');
    EXPECT_EQ(ParseMailDate("15 Jan " + digits), kMax);
    // The explicit length 11 keeps both NULs, which act as separators; with no time given, the
    // result is midnight, 1200355200.
    EXPECT_EQ(ParseMailDate(std::string("15\0Jan\0"
                                        "2008",
                                        11)),
              1200355200);
    // Out-of-range clock fields are not rejected but added as plain seconds: 99*3600 + 99*60 + 99
    // = 362439 past midnight.
    EXPECT_EQ(ParseMailDate("15 Jan 2008 99:99:99 GMT"), 1200355200 + 99 * 3600 + 99 * 60 + 99);
}

}  // namespace
}  // namespace viv
