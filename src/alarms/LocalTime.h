#pragma once
// A local wall-clock reading and the clock that gives it. The alarms work on
// local time only; tests drive them with a clock they set by hand.
#include <cstdint>

namespace viv::alarms {

struct LocalTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4;  // 0 = Sunday
};

// Days since 1970-01-01 of a proleptic Gregorian date (negative before).
int64_t daysFromCivil(int year, int month, int day);

// A LocalTime with its weekday computed from the date.
LocalTime makeLocalTime(int year, int month, int day, int hour, int minute, int second);

class LocalClock {
  public:
    virtual ~LocalClock() = default;
    virtual LocalTime now() const = 0;
};

// The system's local time (localtime_r of the current time).
class SystemLocalClock : public LocalClock {
  public:
    LocalTime now() const override;
};

}  // namespace viv::alarms
