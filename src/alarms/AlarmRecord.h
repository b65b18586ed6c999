#pragma once
// One alarm in memory. Its subject and memo stay in the settings file and are
// read by id when needed.
#include <cstdint>

namespace viv::alarms {

// Repeat flags as stored in "REPEAT"n (one byte; 0 means once).
enum RepeatFlag : uint8_t {
    kEveryday = 0x80,
    kSunday = 0x40,
    kMonday = 0x20,
    kTuesday = 0x10,
    kWednesday = 0x08,
    kThursday = 0x04,
    kFriday = 0x02,
    kSaturday = 0x01,
};

struct AlarmRecord {
    int16_t hour = 0;
    int16_t minute = 0;
    uint16_t repeat = 0;
    uint16_t id = 0;  // number of the stored entry
    bool doneToday = false;
    // Day number * 1440 + minute of the day of the occurrence that rang last,
    // or -1. Keeps a clock that steps back over midnight from ringing the same
    // occurrence twice.
    int64_t lastRung = -1;
};

}  // namespace viv::alarms
