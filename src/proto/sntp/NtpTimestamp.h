#pragma once
// NTP timestamps: 32 bits of whole seconds since 1900-01-01 00:00 UTC and 32
// bits of fraction (units of 2^-32 s). The seconds field wraps in 2036; a value
// with its top bit clear is read as the next era (2036-2104), so that times
// before 1968 cannot be told apart from times after 2036 (the usual rule).
#include <cstdint>

namespace viv::sntp {

struct NtpTimestamp {
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    bool operator==(const NtpTimestamp&) const = default;
};

// Seconds from 1900-01-01 to 1970-01-01.
inline constexpr int64_t kNtpToUnix = 2208988800LL;

// A UTC calendar time, as the clock is set from.
struct UtcCalendar {
    int year = 1900;
    int month = 1;  // 1-12
    int day = 1;
    int weekday = 1;  // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Julian day number of a Gregorian date (M 1-12), integer arithmetic.
int64_t julianDay(int64_t year, int month, int day);
// The date of a Julian day number (the inverse of julianDay).
void dateFromJulianDay(int64_t jd, int& year, int& month, int& day);

// Milliseconds 0-999 to a fraction (k * 2^32 / 1000, rounded) and back
// (rounded to the nearest millisecond; 1000 when the fraction rounds up).
uint32_t millisToFraction(int millis);
int fractionToMillis(uint32_t fraction);
double fractionToSeconds(uint32_t fraction);

// Seconds since 1900 of the timestamp, with the era rule (0 .. 2^33).
int64_t ntpSeconds(const NtpTimestamp& t);

// Conversions with Unix time (seconds and nanoseconds since 1970), 64-bit.
NtpTimestamp fromUnixNanos(int64_t unixNanos);
int64_t toUnixNanos(const NtpTimestamp& t);

// Calendar conversions through the Julian day rule.
NtpTimestamp fromCalendar(const UtcCalendar& c);
UtcCalendar toCalendar(const NtpTimestamp& t);

// a - b in seconds: the whole seconds subtracted with wrap-around (so two
// times on either side of the 2036 wrap differ by a small amount), plus the
// difference of the fractions.
double difference(const NtpTimestamp& a, const NtpTimestamp& b);

// Big-endian wire form (8 bytes).
NtpTimestamp readTimestamp(const uint8_t* p);
void writeTimestamp(uint8_t* p, const NtpTimestamp& t);

}  // namespace viv::sntp
