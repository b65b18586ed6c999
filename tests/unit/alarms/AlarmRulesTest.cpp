/*
 * Table tests for the free alarm rules: the twelve-hour time text, whether an alarm is due or has
 * passed at a LocalTime, which weekdays a repeat value rings on, cutting text by UTF-8 characters,
 * and the weekday that makeLocalTime works out. Each row carries a label that is streamed into the
 * failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "alarms/AlarmRules.h"

namespace viv::alarms {
namespace {

TEST(AlarmTimeText, TwelveHourForms) {
    struct Case {
        int hour, minute;
        const char* text;
    } cases[] = {
        {0, 5, "12:05 AM"},  {1, 0, " 1:00 AM"},  {11, 59, "11:59 AM"}, {12, 5, "12:05 PM"},
        {13, 0, " 1:00 PM"}, {15, 5, " 3:05 PM"}, {23, 59, "11:59 PM"},
    };
    // Hour 0 shows as 12 AM and hour 12 as 12 PM. Other hours under 10 get a leading space, so
    // every text is eight characters wide.
    for (const Case& c : cases)
        EXPECT_EQ(alarmTimeText(c.hour, c.minute), c.text) << c.hour << ":" << c.minute;
}

TEST(AlarmDue, MinuteOfDayWithTheHalfMinuteLead) {
    struct Case {
        const char* name;
        int hour, minute;      // alarm
        int nowH, nowM, nowS;  // clock
        bool due;
    } cases[] = {
        {"half a minute early rings", 8, 0, 7, 59, 30, true},
        {"29 s before the lead does not", 8, 0, 7, 59, 29, false},
        {"two minutes early does not", 8, 0, 7, 58, 45, false},
        {"on the minute", 8, 0, 8, 0, 0, true},
        {"later the same hour", 8, 0, 8, 45, 10, true},
        {"later hour, smaller minute", 8, 50, 9, 10, 0, true},
        {"lead across the hour", 9, 0, 8, 59, 31, true},
        {"earlier hour, later minute", 9, 10, 8, 50, 40, false},
        {"midnight is early in the same day", 0, 0, 23, 59, 45, true},
        {"midnight on the minute", 0, 0, 0, 0, 5, true},
        {"last minute of the day", 23, 59, 23, 58, 30, true},
    };
    for (const Case& c : cases) {
        LocalTime now = makeLocalTime(2026, 6, 10, c.nowH, c.nowM, c.nowS);
        // The rows fit a comparison of minutes of the day with the clock moved half a minute
        // ahead. For example, an 8:50 alarm is minute 530 and 9:10 is minute 550, so it is due.
        // Midnight, minute 0, is due at any time of the day.
        EXPECT_EQ(alarmDue(c.hour, c.minute, now), c.due) << c.name;
    }
}

TEST(AlarmPassed, HourThenMinute) {
    struct Case {
        int hour, minute, nowH, nowM;
        bool passed;
    } cases[] = {
        {9, 0, 8, 59, false},  {8, 30, 8, 30, false}, {8, 29, 8, 30, true},
        {8, 31, 8, 30, false}, {7, 59, 8, 0, true},
    };
    for (const Case& c : cases) {
        LocalTime now = makeLocalTime(2026, 6, 10, c.nowH, c.nowM, 0);
        // There is no lead here: an alarm has passed only when its minute is earlier than the
        // clock's, so 8:30 at 8:30 has not passed.
        EXPECT_EQ(alarmPassed(c.hour, c.minute, now), c.passed) << c.hour << ":" << c.minute;
    }
}

TEST(RingsOnWeekday, RepeatBits) {
    struct Case {
        const char* name;
        unsigned repeat;
        int weekday;
        bool rings;
    } cases[] = {
        {"once rings any day", 0, 3, true},
        {"Monday only on Monday", kMonday, 1, true},
        {"Monday only on Tuesday", kMonday, 2, false},
        {"Sunday bit", kSunday, 0, true},
        {"Saturday bit", kSaturday, 6, true},
        {"Saturday bit on Friday", kSaturday, 5, false},
        {"Everyday with Monday on Wednesday", kEveryday | kMonday, 3, true},
        {"bits above the byte are ignored", 0x100 | kFriday, 5, true},
        {"only bits above the byte count as once", 0x100, 4, true},
    };
    // A value with no bits in the low byte is a one-time alarm and rings on any day. Otherwise the
    // weekday's bit must be set, counting from 0 for Sunday, and kEveryday rings on other days as
    // well.
    for (const Case& c : cases) EXPECT_EQ(ringsOnWeekday(c.repeat, c.weekday), c.rings) << c.name;
}

TEST(CutForDisplay, CountsCharactersAndNeverSplitsOne) {
    // The limit counts characters, not bytes.
    EXPECT_EQ(cutForDisplay("abcdef", 4), "abcd");
    EXPECT_EQ(cutForDisplay("abc", 4), "abc");
    EXPECT_EQ(cutForDisplay("", 0), "");
    // Three two-byte characters cut to two keep four bytes.
    EXPECT_EQ(cutForDisplay("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
    // A stray continuation byte at the start counts as part of nothing.
    EXPECT_EQ(cutForDisplay("\x80"
                            "ab",
                            1),
              "\x80"
              "a");
}

TEST(LocalTime, WeekdayFromDate) {
    // The weekday counts from 0 for Sunday, so the epoch day, a Thursday, gives 4.
    EXPECT_EQ(makeLocalTime(1970, 1, 1, 0, 0, 0).weekday, 4);
    EXPECT_EQ(makeLocalTime(2026, 6, 10, 0, 0, 0).weekday, 3);   // Wednesday
    EXPECT_EQ(makeLocalTime(2000, 2, 29, 0, 0, 0).weekday, 2);   // Tuesday
    EXPECT_EQ(makeLocalTime(1969, 12, 31, 0, 0, 0).weekday, 3);  // before the epoch
}

}  // namespace
}  // namespace viv::alarms
