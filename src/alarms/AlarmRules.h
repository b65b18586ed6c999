#pragma once
// The small rules that decide when an alarm rings and how its time reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "alarms/AlarmRecord.h"
#include "alarms/LocalTime.h"

namespace viv::alarms {

// True when the alarm's time of day has already gone by at `now` (its minute
// counts as gone once the minute has started), so that it must not ring today.
bool alarmPassed(int hour, int minute, const LocalTime& now);

// True when the alarm's minute of the day is at or before now's, or exactly
// one minute after it with now's seconds past 29. No wrap past midnight.
bool alarmDue(int hour, int minute, const LocalTime& now);

// True when a once-alarm (repeat 0), an "Everyday" alarm, or one with the
// weekday bit of now's weekday.
bool ringsOnWeekday(unsigned repeat, int weekday);

// 12-hour text: "12:05 AM", " 3:05 PM", "12:05 PM", "11:59 AM".
std::string alarmTimeText(int hour, int minute);

// At most maxChars characters of text (UTF-8 characters are never split).
std::string cutForDisplay(std::string_view text, size_t maxChars);

// True for a time of day 00:00-23:59.
inline bool validTimeOfDay(int hour, int minute) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

}  // namespace viv::alarms
