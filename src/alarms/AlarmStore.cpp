/*
 * Reads and writes the numbered alarm entries in the ALARM section of an IniDocument; each key is
 * a name plus the entry number. The readers give 0 or empty for missing keys. writeAlarmEntry sets
 * all six keys, and moveAlarmEntry copies them one at a time as strings, which lets
 * AlarmList::remove shift later entries down.
 */
#include "alarms/AlarmStore.h"

#include <algorithm>

#include "base/Strings.h"

namespace viv::alarms {

namespace {

// The six keys an entry can have; moveAlarmEntry walks this list.
const char* const kEntryKeys[] = {"TITLE", "DATE", "HOUR", "MINUTE", "MEMO", "REPEAT"};

}  // namespace

int storedAlarmCount(const IniDocument& doc) {
    // For example, a COUNT of -3 reads as 0, and 20000 reads as 9999.
    return std::clamp(doc.getInt(kAlarmSection, "COUNT", 0), 0, kMaxAlarms);
}

std::string alarmKey(const char* key, int n) {
    return format("%s%d", key, n);
}

AlarmEntry readAlarmTiming(const IniDocument& doc, int n) {
    AlarmEntry e;
    // Only the low byte is kept, so a stored 0x1C0 reads as 0xC0.
    e.repeat = static_cast<unsigned>(doc.getInt(kAlarmSection, alarmKey("REPEAT", n), 0)) & 0xFFu;
    e.date = doc.getInt(kAlarmSection, alarmKey("DATE", n), 0);
    e.hour = doc.getInt(kAlarmSection, alarmKey("HOUR", n), 0);
    e.minute = doc.getInt(kAlarmSection, alarmKey("MINUTE", n), 0);
    return e;
}

AlarmEntry readAlarmEntry(const IniDocument& doc, int n) {
    AlarmEntry e = readAlarmTiming(doc, n);
    e.title = doc.getString(kAlarmSection, alarmKey("TITLE", n));
    e.memo = doc.getString(kAlarmSection, alarmKey("MEMO", n));
    return e;
}

void writeAlarmEntry(IniDocument& doc, int n, const AlarmEntry& e) {
    doc.setString(kAlarmSection, alarmKey("TITLE", n), e.title);
    // A date of 307 is written as "0307", keeping a four-digit month-day field.
    doc.setString(kAlarmSection, alarmKey("DATE", n), format("%02d%02d", e.date / 100, e.date % 100));
    doc.setInt(kAlarmSection, alarmKey("HOUR", n), e.hour);
    doc.setInt(kAlarmSection, alarmKey("MINUTE", n), e.minute);
    doc.setString(kAlarmSection, alarmKey("MEMO", n), e.memo);
    doc.setInt(kAlarmSection, alarmKey("REPEAT", n), e.repeat);
}

void moveAlarmEntry(IniDocument& doc, int from, int to) {
    for (const char* key : kEntryKeys) {
        std::string src = alarmKey(key, from);
        std::string dst = alarmKey(key, to);
        // A present key is copied as a string, whatever type it held.
        if (doc.hasKey(kAlarmSection, src))
            doc.setString(kAlarmSection, dst, doc.getString(kAlarmSection, src));
        else
            doc.removeKey(kAlarmSection, dst);
    }
}

}  // namespace viv::alarms
