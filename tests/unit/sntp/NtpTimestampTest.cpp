/*
 * Unit tests for the NTP timestamp helpers: the clock offset, wrap-aware differences, Julian day
 * conversion, calendar and Unix-time conversion under the era rule, millisecond fractions and the
 * big-endian wire format. Each test calls the library functions directly with hand-picked values.
 * The helper at() builds timestamps from decimal seconds, so expected results can be written as
 * plain numbers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "proto/sntp/NtpTimestamp.h"
#include "proto/sntp/SntpPacket.h"

namespace viv::sntp {
namespace {

// Splits seconds into a whole part and a 32-bit binary fraction by scaling the remainder by 2^32;
// for example 10.75 gives {10, 0xC0000000}. Only non-negative values below 2^32 fit the whole
// part.
NtpTimestamp at(double seconds) {
    auto whole = static_cast<uint32_t>(seconds);
    return NtpTimestamp{whole, static_cast<uint32_t>((seconds - whole) * 4294967296.0)};
}

// The arguments are originate, server receive, server transmit and local receive. The results fit
// ((T2-T1)+(T3-T4))/2: the first case gives (1.0+1.0)/2 = 1.0, and the second gives
// (-49.75-50.25)/2 = -50.0.
TEST(NtpOffset, ExampleFromTheExchange) {
    // T1 = 100.0, T2 = 101.0, T3 = 101.5, T4 = 100.5 gives 1.0 s.
    EXPECT_DOUBLE_EQ(clockOffset(at(100.0), at(101.0), at(101.5), at(100.5)), 1.0);
    // The local clock ahead of the server gives a negative offset.
    EXPECT_DOUBLE_EQ(clockOffset(at(200.0), at(150.25), at(150.25), at(200.5)), -50.0);
}

// The results fit seconds that wrap modulo 2^32. 0xFFFFFFFF.5 is congruent to -0.5, so 1.0 minus
// -0.5 gives 1.5 rather than a value near -2^32.
TEST(NtpDifference, WrapsAroundTheEraBoundary) {
    NtpTimestamp beforeWrap{0xFFFFFFFFu, 0x80000000u};  // 2036-02-07 06:28:15.5
    NtpTimestamp afterWrap{0x00000001u, 0x00000000u};   // 1.5 s later, in era 1
    EXPECT_DOUBLE_EQ(difference(afterWrap, beforeWrap), 1.5);
    EXPECT_DOUBLE_EQ(difference(beforeWrap, afterWrap), -1.5);
    EXPECT_DOUBLE_EQ(difference(at(10.75), at(10.25)), 0.5);
    EXPECT_DOUBLE_EQ(difference(at(10.25), at(11.75)), -1.5);
}

// The dates include 1900 and 2100, which are century years without a leap day, and 2000 and 2104,
// which have one. Days on either side of each February end are tested too.
TEST(JulianDay, KnownDaysAndRoundTrips) {
    EXPECT_EQ(julianDay(1900, 1, 1), 2415021);
    EXPECT_EQ(julianDay(1970, 1, 1), 2440588);
    EXPECT_EQ(julianDay(2000, 3, 1), 2451605);
    struct Date {
        int y, m, d;
    } dates[] = {{1900, 1, 1}, {1900, 2, 28}, {1900, 3, 1}, {1968, 1, 20}, {1999, 12, 31}, {2000, 2, 29},
                 {2036, 2, 7}, {2036, 2, 8},  {2040, 7, 4}, {2100, 2, 28}, {2100, 3, 1},   {2104, 2, 29}};
    for (const Date& d : dates) {
        int y = 0, m = 0, dd = 0;
        dateFromJulianDay(julianDay(d.y, d.m, d.d), y, m, dd);
        // Packing year, month and day into one number makes a mismatch print as a single readable
        // date.
        EXPECT_EQ(y * 10000 + m * 100 + dd, d.y * 10000 + d.m * 100 + d.d);
    }
    // Every day over two centuries maps back to itself and follows the one before.
    for (int64_t jd = julianDay(1900, 1, 1); jd < julianDay(2110, 1, 1); ++jd) {
        int y = 0, m = 0, d = 0;
        dateFromJulianDay(jd, y, m, d);
        // ASSERT stops at the first bad day, so a broken conversion reports one failure instead of
        // tens of thousands.
        ASSERT_EQ(julianDay(y, m, d), jd);
    }
}

// fromCalendar must produce the listed seconds. toCalendar must then give back every field,
// including weekday and millisecond.
TEST(NtpCalendar, ConversionsWithTheEraRule) {
    struct Case {
        const char* name;
        UtcCalendar cal;
        uint32_t seconds;
    } cases[] = {
        {"epoch of NTP", {1900, 1, 1, 1, 0, 0, 0, 0}, 0x00000000u},  // era 1 reads it as 2036
        {"Unix epoch", {1970, 1, 1, 4, 0, 0, 0, 0}, 2208988800u},
        {"last second of era 0", {2036, 2, 7, 4, 6, 28, 15, 0}, 0xFFFFFFFFu},
        {"first second of era 1", {2036, 2, 7, 4, 6, 28, 16, 0}, 0x00000000u},
        {"2040 in era 1", {2040, 7, 4, 3, 12, 0, 0, 500}, 0x08498B40u},
    };
    for (const Case& c : cases) {
        NtpTimestamp t = fromCalendar(c.cal);
        EXPECT_EQ(t.seconds, c.seconds) << c.name;
        // Seconds value 0 is shared by 1900 and 2036, and toCalendar reads it as era 1. The 1900
        // date therefore cannot round-trip, so only its encoding is checked.
        if (std::string(c.name) == "epoch of NTP")
            continue;
        UtcCalendar back = toCalendar(t);
        EXPECT_EQ(back.year, c.cal.year) << c.name;
        EXPECT_EQ(back.month, c.cal.month) << c.name;
        EXPECT_EQ(back.day, c.cal.day) << c.name;
        EXPECT_EQ(back.weekday, c.cal.weekday) << c.name;
        EXPECT_EQ(back.hour, c.cal.hour) << c.name;
        EXPECT_EQ(back.minute, c.cal.minute) << c.name;
        EXPECT_EQ(back.second, c.cal.second) << c.name;
        EXPECT_EQ(back.millisecond, c.cal.millisecond) << c.name;
    }
    // A 2040 time has its top bit clear and still converts to 2040 in Unix time.
    NtpTimestamp t2040 = fromCalendar({2040, 7, 4, 3, 12, 0, 0, 0});
    EXPECT_EQ(t2040.seconds & 0x80000000u, 0u);
    EXPECT_EQ(toUnixNanos(t2040), int64_t{2225016000} * 1000000000);
}

// 2085978496 is 2^32 minus 2208988800, the era boundary in Unix seconds, so two cases sit on
// either side of it. The 1 ns tolerance allows for fraction rounding.
TEST(NtpUnixTime, RoundTripsIn64Bits) {
    const int64_t cases[] = {0, 1700000000LL * 1000000000 + 123456789, 2085978495LL * 1000000000,
                             2085978496LL * 1000000000 + 999999999, 2225016000LL * 1000000000};
    for (int64_t nanos : cases) {
        NtpTimestamp t = fromUnixNanos(nanos);
        EXPECT_NEAR(static_cast<double>(toUnixNanos(t)), static_cast<double>(nanos), 1.0) << nanos;
    }
    // Before 1968 cannot be told from after 2036: the era rule picks the later.
    EXPECT_GT(toUnixNanos(fromUnixNanos(-100LL * 365 * 86400 * 1000000000)), 0);
}

// Fractions are milliseconds scaled by 2^32/1000 = 4294967.296. The table fits rounding to
// nearest: 1 ms gives 4294967, and 999 ms gives 4290672328.7, which rounds to 4290672329.
TEST(NtpFraction, MillisecondsTable) {
    struct Case {
        int millis;
        uint32_t fraction;
    } cases[] = {{0, 0}, {1, 4294967}, {500, 0x80000000u}, {250, 0x40000000u}, {999, 4290672329u}};
    for (const Case& c : cases) {
        EXPECT_EQ(millisToFraction(c.millis), c.fraction) << c.millis;
        EXPECT_EQ(fractionToMillis(c.fraction), c.millis) << c.millis;
    }
    // Every whole millisecond must survive the trip through a fraction and back.
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(fractionToMillis(millisToFraction(k)), k);
    EXPECT_EQ(fractionToMillis(0xFFFFFFFFu), 1000);  // rounds up to the next second
    EXPECT_DOUBLE_EQ(fractionToSeconds(0x80000000u), 0.5);
}

TEST(NtpWire, BigEndianBothHalves) {
    uint8_t bytes[8];
    writeTimestamp(bytes, NtpTimestamp{0x01020304u, 0xA0B0C0D0u});
    const uint8_t expected[8] = {1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
    // Reading back the written bytes must give the same timestamp, so the two functions agree on
    // byte order.
    EXPECT_EQ(readTimestamp(bytes), (NtpTimestamp{0x01020304u, 0xA0B0C0D0u}));
}

}  // namespace
}  // namespace viv::sntp
