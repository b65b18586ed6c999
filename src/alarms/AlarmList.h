#pragma once
// The alarms in memory and the operations of the alarm timer and the "Alarm
// Settings" dialog over the settings file's "ALARM" section.
#include <cstdint>
#include <string>
#include <vector>

#include "alarms/AlarmRecord.h"
#include "alarms/AlarmRing.h"
#include "alarms/LocalTime.h"
#include "base/Result.h"
#include "platform/ProfileFile.h"

namespace viv::alarms {

// Period of the alarm timer (timer 4) while alarms exist.
inline constexpr int kAlarmTimerMs = 60000;

// The alarm editor's values.
struct AlarmEdit {
    std::string subject;
    std::string memo;
    int hour = 0;
    int minute = 0;
    int month = 1;  // picked date; only once-alarms use it
    int day = 1;
    unsigned repeat = 0;  // RepeatFlag bits
};

// One row of the settings dialog's list (full texts; the view cuts them).
struct AlarmRow {
    int id = 0;
    std::string subject;
    std::string timeText;
    std::string memo;
    bool repeating = false;  // image 0; once-alarms use image 1
};

class AlarmList {
  public:
    // settingsPath: "murex.ini"; soundPath: "alarm.wav" in the program folder.
    // The clock must outlive the list.
    AlarmList(std::string settingsPath, std::string soundPath, const LocalClock& clock);

    // Reads the stored alarms into memory: every repeating alarm, and once-
    // alarms stored for today's month and day whose time has not passed.
    // Entries whose time is not a time of day stay stored but never ring.
    // Returns true when the stored COUNT is above 0 (start the timer).
    bool load();

    // One expiry of the 60-second alarm timer: rings at most one alarm.
    AlarmTickResult tick(const AlarmSoundOptions& options);

    const std::vector<AlarmRecord>& records() const { return records_; }
    bool empty() const { return records_.empty(); }

    // The dialog's list, in list order.
    std::vector<AlarmRow> rows() const;
    // Subject offered for a new alarm: "alarm%d" with COUNT+1.
    std::string newAlarmSubject() const;
    // The editor's values for the alarm of a row (the date part is today).
    Result<AlarmEdit> editorValues(size_t row) const;

    // "Add": stores the alarm as entry COUNT (entry keys first, COUNT last)
    // and puts it in memory when it would be loaded now. Error: the values
    // are not a valid time or date, the store is full, or the write failed.
    Status add(const AlarmEdit& edit);
    // "Modify": writes only the keys that changed; a repeating alarm made a
    // once-alarm gets DATE = today. Error "No selected item." for a bad row.
    Status modify(size_t row, const AlarmEdit& edit);
    // "Remove" (after the user said yes): entries above move down by one,
    // COUNT is written last, and the records in memory follow their entries'
    // new numbers. The section is deleted when the stored COUNT reaches 0.
    Status remove(size_t row);

  private:
    AlarmRecord makeRecord(int hour, int minute, unsigned repeat, int id, const LocalTime& now) const;

    ProfileFile settings_;
    std::string soundPath_;
    const LocalClock& clock_;
    std::vector<AlarmRecord> records_;
    int64_t lastDay_ = INT64_MIN;  // date of the last refresh, as a day number
};

}  // namespace viv::alarms
