#pragma once
// The stored alarms: section "ALARM" of the settings file, entries numbered 0
// to COUNT-1 with the keys TITLE, MEMO, HOUR, MINUTE, DATE and REPEAT followed
// by the decimal number.
#include <string>

#include "platform/IniDocument.h"

namespace viv::alarms {

inline constexpr const char* kAlarmSection = "ALARM";

// The stored COUNT is never trusted beyond this many entries.
inline constexpr int kMaxAlarms = 9999;

struct AlarmEntry {
    std::string title;
    std::string memo;
    int hour = 0;
    int minute = 0;
    int date = 0;         // month * 100 + day; 0 when empty or not a number
    unsigned repeat = 0;  // low byte of the stored value
};

// "COUNT" clamped to 0..kMaxAlarms (a negative or missing count is 0).
int storedAlarmCount(const IniDocument& doc);

// Key name of entry n: key + decimal n ("TITLE3").
std::string alarmKey(const char* key, int n);

// Entry n with missing keys read as 0 or empty.
AlarmEntry readAlarmEntry(const IniDocument& doc, int n);

// Only the keys the ringing needs (title and memo are not read).
AlarmEntry readAlarmTiming(const IniDocument& doc, int n);

// Writes all six keys of entry n (DATE as "%02d%02d" of month and day).
void writeAlarmEntry(IniDocument& doc, int n, const AlarmEntry& e);

// Copies the six keys of entry from to entry to; a key missing at from is
// removed at to, so "missing" stays missing.
void moveAlarmEntry(IniDocument& doc, int from, int to);

}  // namespace viv::alarms
