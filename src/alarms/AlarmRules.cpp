/*
 * Holds the small time rules AlarmList uses: whether an alarm's minute has passed or is due,
 * whether its repeat bits allow today, and how its time and texts are shaped for the ring page.
 */
#include "alarms/AlarmRules.h"

#include "base/Strings.h"

namespace viv::alarms {

bool alarmPassed(int hour, int minute, const LocalTime& now) {
    if (now.hour < hour)
        return false;
    if (now.hour == hour)
        return minute < now.minute;
    return true;
}

bool alarmDue(int hour, int minute, const LocalTime& now) {
    int alarmMinute = hour * 60 + minute;
    int nowMinute = now.hour * 60 + now.minute;
    if (alarmMinute <= nowMinute)
        return true;
    // Example: an alarm at 07:30 (minute 450) is due at 07:29:45, because 450 == 449 + 1 and 45 >
    // 29.
    return alarmMinute == nowMinute + 1 && now.second > 29;
}

bool ringsOnWeekday(unsigned repeat, int weekday) {
    repeat &= 0xFF;
    if (repeat == 0 || (repeat & kEveryday))
        return true;
    if (weekday < 0 || weekday > 6)
        return false;
    // Sunday (0) maps to 0x40 and Saturday (6) to 0x01, matching RepeatFlag.
    return (repeat & (0x40u >> weekday)) != 0;
}

std::string alarmTimeText(int hour, int minute) {
    if (hour == 0)
        return format("12:%02d AM", minute);
    if (hour < 12)
        return format("%2d:%02d AM", hour, minute);
    if (hour == 12)
        return format("12:%02d PM", minute);
    return format("%2d:%02d PM", hour - 12, minute);
}

std::string cutForDisplay(std::string_view text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so a cut only happens before a lead
        // byte.
        bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (continuation)
            continue;
        if (chars == maxChars)
            return std::string(text.substr(0, i));
        ++chars;
    }
    return std::string(text);
}

}  // namespace viv::alarms
