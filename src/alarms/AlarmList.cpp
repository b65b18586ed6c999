/*
 * Keeps the in-memory alarm list in step with the settings file's alarm section and decides, once
 * per timer tick, which alarm rings. load rebuilds the records from the stored entries. tick
 * checks each record against the clock, marks it doneToday, and returns at most one ring, whose
 * texts are read fresh from the file. add, modify and remove write through settings_.update first
 * and change records_ only after that write succeeded. A record's id is its entry number, so
 * remove renumbers both the stored entries and the records, while lastDay_ lets tick notice a date
 * change.
 */
#include "alarms/AlarmList.h"

#include "alarms/AlarmRules.h"
#include "alarms/AlarmStore.h"
#include "base/Strings.h"

namespace viv::alarms {

namespace {

// Character limits passed to cutForDisplay for the ring page's subject, time and memo fields.
constexpr size_t kSubjectField = 100;
constexpr size_t kTimeField = 100;
constexpr size_t kMemoField = 1440;
// Shared error text for a row index outside records_.
const char* const kNoSelection = "No selected item.";

int64_t dayOf(const LocalTime& t) {
    return daysFromCivil(t.year, t.month, t.day);
}

// Minute-level key of today's occurrence. For example, day 19000 at 07:30 gives 19000*1440 + 450 =
// 27360450; tick compares it with lastRung.
int64_t occurrenceOf(const AlarmRecord& r, const LocalTime& now) {
    return dayOf(now) * 1440 + r.hour * 60 + r.minute;
}

// Checks month 1-12 and day 1-31 separately.
bool validDate(int month, int day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

AlarmList::AlarmList(std::string settingsPath, std::string soundPath, const LocalClock& clock)
    : settings_(std::move(settingsPath)), soundPath_(std::move(soundPath)), clock_(clock) {}

// repeat is cut to its low byte. doneToday starts true when the time has already gone by, so a
// repeating alarm loaded or added after its time waits for the next day.
AlarmRecord AlarmList::makeRecord(int hour, int minute, unsigned repeat, int id, const LocalTime& now) const {
    AlarmRecord r;
    r.hour = static_cast<int16_t>(hour);
    r.minute = static_cast<int16_t>(minute);
    r.repeat = static_cast<uint16_t>(repeat & 0xFF);
    r.id = static_cast<uint16_t>(id);
    r.doneToday = alarmPassed(hour, minute, now);
    return r;
}

// lastDay_ is set before anything else, so the first tick after a load sees no date change.
bool AlarmList::load() {
    LocalTime now = clock_.now();
    lastDay_ = dayOf(now);
    records_.clear();
    IniDocument doc = settings_.read();
    int count = storedAlarmCount(doc);
    // Same month*100+day form as the stored DATE; for example, March 7 gives 307.
    int today = now.month * 100 + now.day;
    for (int n = 0; n < count; ++n) {
        AlarmEntry e = readAlarmTiming(doc, n);
        if (!validTimeOfDay(e.hour, e.minute))
            continue;
        if (e.repeat == 0) {
            if (e.date != today)
                continue;
            // A once-alarm whose minute is behind now is skipped; one set for the current minute
            // is still loaded.
            if (e.hour < now.hour || (e.hour == now.hour && e.minute < now.minute))
                continue;
        }
        records_.push_back(makeRecord(e.hour, e.minute, e.repeat, n, now));
    }
    // This counts stored entries, not loaded records, so it can be true while records_ stays
    // empty.
    return count > 0;
}

AlarmTickResult AlarmList::tick(const AlarmSoundOptions& options) {
    AlarmTickResult result;
    // With an empty list, the default result leaves keepTimer false.
    if (records_.empty())
        return result;
    LocalTime now = clock_.now();
    int64_t today = dayOf(now);
    // A forward date change clears every doneToday so that all alarms may ring again. Before any
    // load, lastDay_ is INT64_MIN, which also counts as forward.
    if (today != lastDay_) {
        result.newDay = true;
        // A clock set back to an earlier date is treated like a fresh load for
        // that day: what has passed stays quiet, and what rang stays rung.
        for (AlarmRecord& r : records_)
            r.doneToday = today > lastDay_ ? false : r.doneToday || alarmPassed(r.hour, r.minute, now);
        lastDay_ = today;
    }
    for (size_t i = 0; i < records_.size(); ++i) {
        AlarmRecord& r = records_[i];
        // Records are checked in list order, and the first due one wins this tick.
        if (r.doneToday || !alarmDue(r.hour, r.minute, now))
            continue;
        if (!ringsOnWeekday(r.repeat, now.weekday))
            continue;
        // The record is marked done before the lastRung check, so an occurrence that already rang
        // is skipped for the rest of the day.
        r.doneToday = true;
        int64_t occurrence = occurrenceOf(r, now);
        if (occurrence <= r.lastRung)
            continue;
        r.lastRung = occurrence;

        // Subject and memo are read from the file at ring time, so edits saved since load show up.
        IniDocument doc = settings_.read();
        AlarmRing ring;
        ring.id = r.id;
        ring.subject = cutForDisplay(doc.getString(kAlarmSection, alarmKey("TITLE", r.id)), kSubjectField);
        ring.timeText = cutForDisplay(alarmTimeText(r.hour, r.minute), kTimeField);
        ring.memo = cutForDisplay(doc.getString(kAlarmSection, alarmKey("MEMO", r.id)), kMemoField);
        if (options.useSound) {
            ring.sound = options.loopSound ? AlarmSound::Loop : AlarmSound::Once;
            ring.soundFile = soundPath_;
        }
        ring.speakerTone = options.pcSpeaker;
        // A once-alarm leaves memory after ringing but stays stored. The loop breaks right after
        // the erase, so the shifted index is never revisited.
        if (r.repeat == 0)
            records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
        result.ring = std::move(ring);
        break;
    }
    // This is checked after any erase, so ringing the last once-alarm stops the timer.
    result.keepTimer = !records_.empty();
    return result;
}

// The file is read once, and every row's subject and memo come from that one read.
std::vector<AlarmRow> AlarmList::rows() const {
    IniDocument doc = settings_.read();
    std::vector<AlarmRow> out;
    out.reserve(records_.size());
    for (const AlarmRecord& r : records_) {
        AlarmRow row;
        row.id = r.id;
        row.subject = doc.getString(kAlarmSection, alarmKey("TITLE", r.id));
        row.memo = doc.getString(kAlarmSection, alarmKey("MEMO", r.id));
        row.timeText = alarmTimeText(r.hour, r.minute);
        row.repeating = r.repeat != 0;
        out.push_back(std::move(row));
    }
    return out;
}

std::string AlarmList::newAlarmSubject() const {
    return format("alarm%d", storedAlarmCount(settings_.read()) + 1);
}

// The date fields are filled with today's date, not the stored DATE.
Result<AlarmEdit> AlarmList::editorValues(size_t row) const {
    if (row >= records_.size())
        return Error{0, kNoSelection};
    const AlarmRecord& r = records_[row];
    IniDocument doc = settings_.read();
    LocalTime now = clock_.now();
    AlarmEdit e;
    e.subject = doc.getString(kAlarmSection, alarmKey("TITLE", r.id));
    e.memo = doc.getString(kAlarmSection, alarmKey("MEMO", r.id));
    e.hour = r.hour;
    e.minute = r.minute;
    e.month = now.month;
    e.day = now.day;
    e.repeat = r.repeat;
    return e;
}

Status AlarmList::add(const AlarmEdit& edit) {
    // A repeat value above one byte is refused rather than truncated.
    if (!validTimeOfDay(edit.hour, edit.minute) || !validDate(edit.month, edit.day) || edit.repeat > 0xFF)
        return Error{0, "The alarm's time or date is not valid."};
    LocalTime now = clock_.now();
    int id = -1;
    // The lambda leaves id at -1 when the store already holds kMaxAlarms entries; that is how a
    // full store is told apart from a failed write below.
    Status written = settings_.update([&](IniDocument& doc) {
        int count = storedAlarmCount(doc);
        if (count >= kMaxAlarms)
            return;
        id = count;
        AlarmEntry e;
        e.title = edit.subject;
        e.memo = edit.memo;
        e.hour = edit.hour;
        e.minute = edit.minute;
        e.date = edit.month * 100 + edit.day;
        e.repeat = edit.repeat;
        writeAlarmEntry(doc, id, e);
        // COUNT is written after the entry's keys.
        doc.setInt(kAlarmSection, "COUNT", id + 1);
    });
    if (!written)
        return written;
    if (id < 0)
        return Error{0, "There are too many alarms."};
    // A once-alarm for another day stays stored only, as after a restart.
    if (edit.repeat != 0 || (edit.month == now.month && edit.day == now.day))
        records_.push_back(makeRecord(edit.hour, edit.minute, edit.repeat, id, now));
    return Status::success();
}

// Only time and repeat are validated; the edit's month and day are not written here.
Status AlarmList::modify(size_t row, const AlarmEdit& edit) {
    if (row >= records_.size())
        return Error{0, kNoSelection};
    if (!validTimeOfDay(edit.hour, edit.minute) || edit.repeat > 0xFF)
        return Error{0, "The alarm's time or date is not valid."};
    AlarmRecord& r = records_[row];
    LocalTime now = clock_.now();
    const int id = r.id;
    // Both flags are taken from the record before the write, so the lambda and the record update
    // after it compare against the old values.
    bool timeChanged = edit.hour != r.hour || edit.minute != r.minute;
    bool repeatChanged = edit.repeat != r.repeat;
    Status written = settings_.update([&](IniDocument& doc) {
        // Each text key is written only when it differs from the stored one.
        if (doc.getString(kAlarmSection, alarmKey("TITLE", id)) != edit.subject)
            doc.setString(kAlarmSection, alarmKey("TITLE", id), edit.subject);
        if (timeChanged) {
            doc.setInt(kAlarmSection, alarmKey("HOUR", id), edit.hour);
            doc.setInt(kAlarmSection, alarmKey("MINUTE", id), edit.minute);
        }
        if (doc.getString(kAlarmSection, alarmKey("MEMO", id)) != edit.memo)
            doc.setString(kAlarmSection, alarmKey("MEMO", id), edit.memo);
        if (repeatChanged) {
            doc.setInt(kAlarmSection, alarmKey("REPEAT", id), edit.repeat);
            // A once-alarm rings on its stored date; made one now, that is today.
            if (edit.repeat == 0)
                doc.setString(kAlarmSection, alarmKey("DATE", id), format("%02d%02d", now.month, now.day));
        }
    });
    if (!written)
        return written;
    // doneToday is recomputed only when the time changed; a change of repeat alone keeps it.
    if (timeChanged) {
        r.hour = static_cast<int16_t>(edit.hour);
        r.minute = static_cast<int16_t>(edit.minute);
        r.doneToday = alarmPassed(edit.hour, edit.minute, now);
    }
    r.repeat = static_cast<uint16_t>(edit.repeat);
    return Status::success();
}

Status AlarmList::remove(size_t row) {
    if (row >= records_.size())
        return Error{0, kNoSelection};
    // The entry number of this row; entries after it shift down by one.
    const int id = records_[row].id;
    Status written = settings_.update([&](IniDocument& doc) {
        int count = storedAlarmCount(doc);
        // If the id lies past the stored COUNT, the file is left alone, but the record is still
        // dropped from memory below.
        if (id >= count)
            return;
        int newCount = count - 1;
        if (newCount == 0) {
            doc.removeSection(kAlarmSection);
            return;
        }
        // Example: with COUNT 4, removing id 1 moves entries 2 and 3 to 1 and 2 and sets COUNT to
        // 3. The keys numbered 3 stay in the file beyond COUNT.
        for (int n = id; n < newCount; ++n) moveAlarmEntry(doc, n + 1, n);
        doc.setInt(kAlarmSection, "COUNT", newCount);
    });
    if (!written)
        return written;
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(row));
    // Records with higher ids follow their entries, which each moved down by one.
    for (AlarmRecord& r : records_)
        if (r.id > id)
            --r.id;
    return Status::success();
}

}  // namespace viv::alarms
