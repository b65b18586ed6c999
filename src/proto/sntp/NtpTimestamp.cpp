/*
 * Converts NTP timestamps to and from Unix nanoseconds, UTC calendar fields and the 8-byte
 * big-endian wire form. Seconds pass through ntpSeconds, which applies the era rule, and dates
 * pass through integer Julian-day arithmetic anchored at kJulianDay1900. Fractions map to
 * milliseconds or nanoseconds by a 64-bit multiply and shift.
 */
#include "proto/sntp/NtpTimestamp.h"

#include <cmath>

namespace viv::sntp {

namespace {

constexpr int64_t kJulianDay1900 = 2415021;  // 1900-01-01
constexpr double kTwo32 = 4294967296.0;

// Rounds the quotient toward negative infinity: floorDiv(-1, 1000000000) is -1, where plain
// division gives 0, so a negative time still gets a fraction in 0..10^9-1.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

int64_t julianDay(int64_t year, int month, int day) {
    int64_t y = month < 3 ? year - 1 : year;
    int64_t m = month >= 3 ? month - 3 : month + 9;
    // Example: 1900-01-01 gives y = 1899 and m = 10, then 657436 + 36159 + 306 + 1 + 1721119 =
    // 2415021, which is kJulianDay1900.
    return ((y / 100) * 146097) / 4 + ((y % 100) * 1461) / 4 + (153 * m + 2) / 5 + day + 1721119;
}

void dateFromJulianDay(int64_t jd, int& year, int& month, int& day) {
    int64_t c = (4 * jd - 6884477) / 146097;
    int64_t t = ((4 * jd - 146097 * c - 6884477) / 4) * 4;
    int64_t n = (t + 3) / 1461;
    int64_t u = ((t - 1461 * n + 7) / 4) * 5;
    int64_t k = (u - 3) / 153;
    year = static_cast<int>(100 * c + n + (k > 9 ? 1 : 0));
    month = static_cast<int>(k > 9 ? k - 9 : k + 3);
    day = static_cast<int>(((u - 3) % 153 + 5) / 5);
}

uint32_t millisToFraction(int millis) {
    if (millis <= 0)
        return 0;
    if (millis > 999)
        millis = 999;
    // The +500 rounds to nearest: 500 ms gives (500 * 2^32 + 500) / 1000 = 2^31.
    return static_cast<uint32_t>((static_cast<uint64_t>(millis) * (1ULL << 32) + 500) / 1000);
}

int fractionToMillis(uint32_t fraction) {
    // Adding 2^31 before the shift rounds to nearest: 2^31 gives 500, and fractions close to 2^32
    // give 1000, which toCalendar clamps to 999.
    return static_cast<int>((static_cast<uint64_t>(fraction) * 1000 + (1ULL << 31)) >> 32);
}

double fractionToSeconds(uint32_t fraction) {
    return fraction / kTwo32;
}

int64_t ntpSeconds(const NtpTimestamp& t) {
    int64_t s = t.seconds;
    // A clear top bit means the next era: a seconds field of 16 reads as 2^32 + 16.
    if ((t.seconds & 0x80000000u) == 0)
        s += 1LL << 32;
    return s;
}

NtpTimestamp fromUnixNanos(int64_t unixNanos) {
    int64_t secs = floorDiv(unixNanos, 1000000000);
    int64_t nanos = unixNanos - secs * 1000000000;
    NtpTimestamp t;
    // Seconds past 2^32 - 1 keep only their low 32 bits; ntpSeconds restores the era when the top
    // bit is clear.
    t.seconds = static_cast<uint32_t>(static_cast<uint64_t>(secs + kNtpToUnix));
    // nanos is below 10^9, which is under 2^30, so the shifted value stays under 2^62.
    t.fraction = static_cast<uint32_t>((static_cast<uint64_t>(nanos) << 32) / 1000000000);
    return t;
}

int64_t toUnixNanos(const NtpTimestamp& t) {
    int64_t nanos = static_cast<int64_t>((static_cast<uint64_t>(t.fraction) * 1000000000) >> 32);
    return (ntpSeconds(t) - kNtpToUnix) * 1000000000 + nanos;
}

NtpTimestamp fromCalendar(const UtcCalendar& c) {
    int64_t jd = julianDay(c.year, c.month, c.day);
    // Seconds past 2^32 are cut to 32 bits below, so a next-era date is stored in the wrapped
    // form.
    int64_t secs = (((jd - kJulianDay1900) * 24 + c.hour) * 60 + c.minute) * 60 + c.second;
    return NtpTimestamp{static_cast<uint32_t>(static_cast<uint64_t>(secs)), millisToFraction(c.millisecond)};
}

UtcCalendar toCalendar(const NtpTimestamp& t) {
    int64_t secs = ntpSeconds(t);
    UtcCalendar c;
    dateFromJulianDay(secs / 86400 + kJulianDay1900, c.year, c.month, c.day);
    // For day 0 this is (kJulianDay1900 + 1) % 7 = 1, Monday.
    c.weekday = static_cast<int>((secs / 86400 + kJulianDay1900 + 1) % 7);
    c.hour = static_cast<int>((secs / 3600) % 24);
    c.minute = static_cast<int>((secs / 60) % 60);
    c.second = static_cast<int>(secs % 60);
    c.millisecond = fractionToMillis(t.fraction);
    if (c.millisecond > 999)
        c.millisecond = 999;
    return c;
}

double difference(const NtpTimestamp& a, const NtpTimestamp& b) {
    // Example: a.seconds = 5 and b.seconds = 0xFFFFFFFE give 7, not a value near -2^32.
    int32_t whole = static_cast<int32_t>(a.seconds - b.seconds);
    double frac = (static_cast<double>(a.fraction) - static_cast<double>(b.fraction)) / kTwo32;
    return static_cast<double>(whole) + frac;
}

NtpTimestamp readTimestamp(const uint8_t* p) {
    auto be32 = [](const uint8_t* q) {
        return (uint32_t{q[0]} << 24) | (uint32_t{q[1]} << 16) | (uint32_t{q[2]} << 8) | uint32_t{q[3]};
    };
    return NtpTimestamp{be32(p), be32(p + 4)};
}

void writeTimestamp(uint8_t* p, const NtpTimestamp& t) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(t.seconds >> (24 - 8 * i));
        p[4 + i] = static_cast<uint8_t>(t.fraction >> (24 - 8 * i));
    }
}

}  // namespace viv::sntp
