/*
 * Tests AlarmList against a real profile file in a temporary folder and a FakeClock. Each case
 * writes an [ALARM] section, sets the clock, calls load() and then drives tick(), add(), modify()
 * or remove(). Assertions check both sides: the in-memory records() and rows(), and the stored
 * keys read back through a fresh ProfileFile. Which alarms load() keeps and marks done depends on
 * the clock, so each test sets the clock before load(). tick() then sees whatever time was set
 * last.
 */
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "alarms/AlarmList.h"
#include "platform/ProfileFile.h"
#include "testing/TempDir.h"

namespace viv::alarms {
namespace {

using testing::FakeClock;

class AlarmListTest : public ::testing::Test {
  protected:
    // The list gets the profile path and a sound path in the same folder. The tests never create
    // alarm.wav; they only compare its path.
    AlarmListTest() : ini_(dir_.file("murex.ini")), list_(ini_, dir_.file("alarm.wav"), clock_) {}

    // Replaces the whole profile file, so no key from an earlier write survives. It does not
    // reload the list, so load() must follow before the new entries count.
    void store(const std::string& alarmSection) { dir_.write("murex.ini", "[ALARM]\n" + alarmSection); }
    std::string key(const std::string& k) const { return ProfileFile(ini_).getString("ALARM", k, "<none>"); }
    // Ids are the stored entry indexes of the records kept in memory, in list order. A gap shows a
    // stored entry that load() left out.
    std::vector<int> ids() const {
        std::vector<int> out;
        for (const AlarmRecord& r : list_.records()) out.push_back(r.id);
        return out;
    }
    // Ticks once at the given time and returns the subject that rang, or "".
    std::string ringAt(int y, int mo, int d, int h, int mi, int s) {
        clock_.set(y, mo, d, h, mi, s);
        // Default sound options; SoundAndToneFollowTheOptions is the test that varies them.
        AlarmTickResult r = list_.tick({});
        // No ring and a ring with an empty subject both give "", so callers use this only where
        // the subject they expect is non-empty.
        return r.ring ? r.ring->subject : "";
    }

    // Member order matters: dir_ must exist before ini_ takes a path in it, and list_ comes last
    // because its constructor uses ini_ and clock_.
    TempDir dir_;
    std::string ini_;
    FakeClock clock_;
    AlarmList list_;
};

TEST_F(AlarmListTest, LoadKeepsRepeatingAndTodaysComingOnceAlarms) {
    // The shared data file is copied into the temporary profile, so load() and any later writes
    // never touch the test data.
    dir_.write("murex.ini", ProfileFile(std::string(VIV_TEST_DATA) + "/alarms/mixed.ini").read().serialize());
    clock_.set(2026, 6, 10, 8, 0, 0);  // a Wednesday
    EXPECT_TRUE(list_.load());
    // Ids 2 and 3 of the stored entries are left out of memory, hence the gap after 1.
    ASSERT_EQ(ids(), (std::vector<int>{0, 1, 4}));
    EXPECT_FALSE(list_.records()[0].doneToday);  // 09:30 daily is still to come
    EXPECT_FALSE(list_.records()[1].doneToday);  // once, today 14:00
    EXPECT_TRUE(list_.records()[2].doneToday);   // 06:45 has passed
    auto rows = list_.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].subject, "Dentist");
    // A one-digit hour is padded with a space, as the AlarmTimeText test shows.
    EXPECT_EQ(rows[1].timeText, " 2:00 PM");
    EXPECT_EQ(rows[1].memo, "Bring the card");
    EXPECT_FALSE(rows[1].repeating);
    EXPECT_TRUE(rows[0].repeating);
}

TEST_F(AlarmListTest, LoadReportsWhetherAnyAlarmIsStored) {
    EXPECT_FALSE(list_.load());  // no file at all
    store("COUNT=1\nHOUR0=7\nMINUTE0=0\nREPEAT0=0\nDATE0=0101\n");
    clock_.set(2026, 6, 10, 8, 0, 0);
    // load() reports stored entries, not kept ones. This REPEAT0=0 entry carries a DATE other than
    // today's, so it is stored but not kept.
    EXPECT_TRUE(list_.load());  // stored, though none is in memory
    EXPECT_TRUE(list_.empty());
    AlarmTickResult r = list_.tick({});
    // With nothing in memory, tick() asks for no further timer and rings nothing.
    EXPECT_FALSE(r.keepTimer);
    EXPECT_FALSE(r.ring);
}

TEST_F(AlarmListTest, BadStoredValues) {
    // Each row gives a stored section, whether load() should report it as stored, and how many
    // records it should keep.
    struct Case {
        const char* name;
        std::string section;
        bool stored;
        size_t inMemory;
    } cases[] = {
        {"COUNT -1", "COUNT=-1\nHOUR0=9\nREPEAT0=128\n", false, 0},
        {"COUNT 2147483647", "COUNT=2147483647\nHOUR0=9\nREPEAT0=128\n", true, 1},
        {"COUNT not a number", "COUNT=many\nHOUR0=9\nREPEAT0=128\n", false, 0},
        {"HOUR 24", "COUNT=1\nHOUR0=24\nMINUTE0=0\nREPEAT0=128\n", true, 0},
        {"HOUR -1", "COUNT=1\nHOUR0=-1\nMINUTE0=0\nREPEAT0=128\n", true, 0},
        {"HOUR 99", "COUNT=1\nHOUR0=99\nMINUTE0=0\nREPEAT0=128\n", true, 0},
        {"MINUTE 60", "COUNT=1\nHOUR0=9\nMINUTE0=60\nREPEAT0=128\n", true, 0},
        {"REPEAT 511 keeps its low byte", "COUNT=1\nHOUR0=9\nMINUTE0=0\nREPEAT0=511\n", true, 1},
        {"DATE 1332", "COUNT=1\nHOUR0=9\nMINUTE0=0\nREPEAT0=0\nDATE0=1332\n", true, 0},
        {"DATE ab", "COUNT=1\nHOUR0=9\nMINUTE0=0\nREPEAT0=0\nDATE0=ab\n", true, 0},
        {"DATE of today", "COUNT=1\nHOUR0=9\nMINUTE0=0\nREPEAT0=0\nDATE0=0610\n", true, 1},
        {"missing TITLE", "COUNT=1\nHOUR0=9\nMINUTE0=0\nREPEAT0=128\n", true, 1},
    };
    // One list is reloaded for every row, so each row also checks that load() replaces what the
    // previous row kept.
    for (const Case& c : cases) {
        store(c.section);
        clock_.set(2026, 6, 10, 8, 0, 0);
        // A negative or non-numeric COUNT counts as nothing stored. A huge COUNT still loads the
        // single entry present without reading up to that index.
        EXPECT_EQ(list_.load(), c.stored) << c.name;
        EXPECT_EQ(list_.records().size(), c.inMemory) << c.name;
        // Whatever was loaded rings at its time and nothing else happens.
        AlarmTickResult r = list_.tick({});
        // At 08:00 nothing kept is due, since every row stores hour 9 or an invalid hour.
        EXPECT_FALSE(r.ring) << c.name;
        if (c.inMemory == 1) {
            // A kept entry rings at 09:00 with an empty subject, since no row stores a TITLE.
            clock_.set(2026, 6, 10, 9, 0, 0);
            r = list_.tick({});
            ASSERT_TRUE(r.ring) << c.name;
            EXPECT_EQ(r.ring->subject, "") << c.name;
        }
    }
}

TEST_F(AlarmListTest, HugeTextsAreCutOnlyForTheAlarmPage) {
    // Both texts are far longer than the cuts checked below.
    std::string title(200000, 't');
    std::string memo(200000, 'm');
    store("COUNT=1\nTITLE0=" + title + "\nMEMO0=" + memo + "\nHOUR0=9\nMINUTE0=0\nREPEAT0=128\n");
    clock_.set(2026, 6, 10, 8, 0, 0);
    ASSERT_TRUE(list_.load());
    clock_.set(2026, 6, 10, 9, 0, 0);
    AlarmTickResult r = list_.tick({});
    ASSERT_TRUE(r.ring);
    // Only the ringing copy is cut: the subject to 100 characters and the memo to 1440. The stored
    // key and the row keep all 200000.
    EXPECT_EQ(r.ring->subject, std::string(100, 't'));
    EXPECT_EQ(r.ring->memo, std::string(1440, 'm'));
    EXPECT_EQ(r.ring->timeText, " 9:00 AM");
    EXPECT_EQ(key("TITLE0"), title);
    EXPECT_EQ(list_.rows()[0].memo, memo);
}

TEST_F(AlarmListTest, EightOClockRingsFromHalfAMinuteBefore) {
    store("COUNT=1\nTITLE0=wake\nHOUR0=8\nMINUTE0=0\nREPEAT0=128\n");
    clock_.set(2026, 6, 10, 7, 0, 0);
    list_.load();
    // One second before the half-minute lead nothing rings, and 07:59:30 is the first tick that is
    // due.
    EXPECT_EQ(ringAt(2026, 6, 10, 7, 59, 29), "");
    EXPECT_EQ(ringAt(2026, 6, 10, 7, 59, 30), "wake");
    // By time the alarm is still due at 08:00:30, but it has already rung today.
    EXPECT_EQ(ringAt(2026, 6, 10, 8, 0, 30), "");  // once a day
}

TEST_F(AlarmListTest, WeekdayAlarmsRingOnTheirDaysOnly) {
    // 2026-06-08 is a Monday.
    store(
        "COUNT=2\nTITLE0=monday\nHOUR0=6\nMINUTE0=0\nREPEAT0=32\n"
        "TITLE1=always\nHOUR1=6\nMINUTE1=0\nREPEAT1=" +
        std::to_string(kEveryday | kMonday | kFriday) + "\n");
    clock_.set(2026, 6, 7, 23, 0, 0);
    list_.load();
    std::vector<std::string> rang;
    // Eight days with ticks at 06:00, 06:01 and 06:02. An alarm that rang on a day is done for the
    // later ticks of that day.
    for (int day = 8; day <= 15; ++day)
        for (int tick = 0; tick < 3; ++tick) {
            std::string s = ringAt(2026, 6, day, 6, tick, 0);
            if (!s.empty())
                rang.push_back(std::to_string(day) + " " + s);
        }
    // "monday" rings only on days 8 and 15, seven days apart, while "always" rings every day. On
    // the shared days "monday" rings first, one alarm per tick in list order.
    EXPECT_EQ(rang,
              (std::vector<std::string>{"8 monday", "8 always", "9 always", "10 always", "11 always",
                                        "12 always", "13 always", "14 always", "15 monday", "15 always"}));
}

TEST_F(AlarmListTest, OnceAlarmRingsOnceAndLeavesTheList) {
    store(
        "COUNT=2\nTITLE0=once\nHOUR0=9\nMINUTE0=0\nREPEAT0=0\nDATE0=0610\n"
        "TITLE1=elsewhere\nHOUR1=9\nMINUTE1=0\nREPEAT1=0\nDATE1=0611\n");
    clock_.set(2026, 6, 10, 8, 0, 0);
    list_.load();
    // Only today's one-time entry is kept; the one dated for the 11th stays on disk only.
    ASSERT_EQ(ids(), std::vector<int>{0});
    clock_.set(2026, 6, 10, 9, 0, 10);
    AlarmTickResult r = list_.tick({});
    ASSERT_TRUE(r.ring);
    EXPECT_EQ(r.ring->subject, "once");
    // The one-time alarm left the list when it rang, so no timer is needed any more.
    EXPECT_FALSE(r.keepTimer);
    EXPECT_TRUE(list_.empty());
    EXPECT_EQ(key("TITLE0"), "once");  // stays stored
    // The alarm stored for the 11th is never shown nor rung, even on the 11th.
    EXPECT_EQ(ringAt(2026, 6, 11, 9, 0, 0), "");
}

TEST_F(AlarmListTest, OneAlarmPerTickInListOrder) {
    store(
        "COUNT=2\nTITLE0=first\nHOUR0=9\nMINUTE0=0\nREPEAT0=128\nTITLE1=second\nHOUR1=9\nMINUTE1=0\nREPEAT1="
        "128\n");
    clock_.set(2026, 6, 10, 8, 0, 0);
    list_.load();
    // Both alarms are due at 09:00, but a tick rings at most one, the first in list order. The
    // second waits for the next tick.
    EXPECT_EQ(ringAt(2026, 6, 10, 9, 0, 0), "first");
    EXPECT_EQ(ringAt(2026, 6, 10, 9, 1, 0), "second");
    EXPECT_EQ(ringAt(2026, 6, 10, 9, 2, 0), "");
}

TEST_F(AlarmListTest, MidnightAndClockSteppedBack) {
    store(
        "COUNT=3\nTITLE0=late\nHOUR0=23\nMINUTE0=59\nREPEAT0=128\n"
        "TITLE1=midnight\nHOUR1=0\nMINUTE1=0\nREPEAT1=128\n"
        "TITLE2=ten\nHOUR2=10\nMINUTE2=0\nREPEAT2=128\n");
    clock_.set(2026, 6, 10, 12, 0, 0);
    list_.load();
    // 23:58:40 is within the half-minute lead of 23:59.
    EXPECT_EQ(ringAt(2026, 6, 10, 23, 58, 40), "late");
    EXPECT_EQ(ringAt(2026, 6, 10, 23, 59, 45), "");  // 00:00 does not ring the day before
    clock_.set(2026, 6, 11, 0, 0, 40);
    AlarmTickResult r = list_.tick({});
    // The first tick on a new day reports newDay, and the day's alarms can ring again, so midnight
    // rings at once.
    EXPECT_TRUE(r.newDay);
    ASSERT_TRUE(r.ring);
    EXPECT_EQ(r.ring->subject, "midnight");
    EXPECT_EQ(ringAt(2026, 6, 11, 0, 1, 40), "");  // 23:59 is not due just after midnight
    // Two hours back over midnight: what rang on either side of it stays rung.
    EXPECT_EQ(ringAt(2026, 6, 10, 22, 1, 40), "");
    EXPECT_EQ(ringAt(2026, 6, 10, 23, 59, 0), "");
    EXPECT_EQ(ringAt(2026, 6, 11, 0, 0, 20), "");
    // Ten o'clock has not rung on this day yet, so the first tick after 10:00 rings it, even after
    // the clock moved back.
    EXPECT_EQ(ringAt(2026, 6, 11, 10, 0, 0), "ten");
    // Two hours back on the same day.
    EXPECT_EQ(ringAt(2026, 6, 11, 8, 0, 0), "");
    EXPECT_EQ(ringAt(2026, 6, 11, 10, 0, 0), "");
    // The next day all three ring again.
    EXPECT_EQ(ringAt(2026, 6, 12, 0, 0, 0), "midnight");
    EXPECT_EQ(ringAt(2026, 6, 12, 10, 0, 0), "ten");
    EXPECT_EQ(ringAt(2026, 6, 12, 23, 59, 0), "late");
}

TEST_F(AlarmListTest, SoundAndToneFollowTheOptions) {
    struct Case {
        AlarmSoundOptions options;
        AlarmSound sound;
    } cases[] = {
        {{true, true, false}, AlarmSound::Loop},
        {{true, false, false}, AlarmSound::Once},
        {{false, true, true}, AlarmSound::None},
    };
    // Each row reloads the same entry at 08:00, so it is not yet done when the 09:00 tick runs.
    for (const Case& c : cases) {
        store("COUNT=1\nTITLE0=a\nHOUR0=9\nMINUTE0=0\nREPEAT0=128\n");
        clock_.set(2026, 6, 10, 8, 0, 0);
        list_.load();
        clock_.set(2026, 6, 10, 9, 0, 0);
        AlarmTickResult r = list_.tick(c.options);
        ASSERT_TRUE(r.ring);
        EXPECT_EQ(r.ring->sound, c.sound);
        // The sound file is the path given to the constructor, or empty when no sound plays.
        EXPECT_EQ(r.ring->soundFile, c.sound == AlarmSound::None ? "" : dir_.file("alarm.wav"));
        EXPECT_EQ(r.ring->speakerTone, c.options.pcSpeaker);
        // A repeating alarm stays in the list after ringing, so the timer stays on.
        EXPECT_TRUE(r.keepTimer);
    }
}

TEST_F(AlarmListTest, AddStoresEntryAndCount) {
    clock_.set(2026, 6, 10, 8, 0, 0);
    list_.load();
    // The suggested subject is numbered one past the stored COUNT: 0 gives alarm1, 3 gives alarm4.
    EXPECT_EQ(list_.newAlarmSubject(), "alarm1");
    // The fields are subject, memo, hour, minute, then the month and day written as DATE, then the
    // repeat bits, as the keys read back below show.
    ASSERT_TRUE(list_.add({"tea", "green", 8, 30, 6, 10, 0}));
    ASSERT_TRUE(list_.add({"past", "", 7, 0, 6, 10, kEveryday}));
    ASSERT_TRUE(list_.add({"tomorrow", "", 9, 0, 6, 11, 0}));
    EXPECT_EQ(list_.newAlarmSubject(), "alarm4");
    // COUNT includes tomorrow's one-time entry, which stays out of memory.
    EXPECT_EQ(key("COUNT"), "3");
    EXPECT_EQ(key("TITLE0"), "tea");
    EXPECT_EQ(key("MEMO0"), "green");
    EXPECT_EQ(key("DATE0"), "0610");
    EXPECT_EQ(key("HOUR0"), "8");
    EXPECT_EQ(key("MINUTE0"), "30");
    EXPECT_EQ(key("REPEAT0"), "0");
    EXPECT_EQ(key("DATE2"), "0611");
    ASSERT_EQ(ids(), (std::vector<int>{0, 1}));  // tomorrow's once-alarm is stored only
    EXPECT_FALSE(list_.records()[0].doneToday);
    EXPECT_TRUE(list_.records()[1].doneToday);  // added after its time
    // Invalid values are refused and nothing is written.
    EXPECT_FALSE(list_.add({"x", "", 24, 0, 6, 10, 0}));
    EXPECT_FALSE(list_.add({"x", "", 9, 60, 6, 10, 0}));
    // A month of 13 is refused just like hour 24 and minute 60.
    EXPECT_FALSE(list_.add({"x", "", 9, 0, 13, 10, 0}));
    EXPECT_EQ(key("COUNT"), "3");
}

TEST_F(AlarmListTest, AddRefusesBeyondTheLimit) {
    store("COUNT=2147483647\n");
    list_.load();
    // add() refuses when COUNT is already the largest int, and the stored COUNT is left as it was.
    EXPECT_FALSE(list_.add({"x", "", 9, 0, 6, 10, kEveryday}));
    EXPECT_EQ(key("COUNT"), "2147483647");
}

TEST_F(AlarmListTest, ModifyWritesOnlyWhatChanged) {
    store("COUNT=1\nTITLE0=a\nMEMO0=m\nHOUR0=9\nMINUTE0=0\nDATE0=0101\nREPEAT0=128\n");
    clock_.set(2026, 6, 10, 8, 0, 0);
    list_.load();
    // The stored values of a record, in the form modify() takes; empty for an index that is out of
    // range.
    auto values = list_.editorValues(0);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->subject, "a");
    EXPECT_EQ(values->repeat, 128u);
    AlarmEdit e = *values;
    e.hour = 7;  // now passed
    ASSERT_TRUE(list_.modify(0, e));
    EXPECT_EQ(key("HOUR0"), "7");
    EXPECT_EQ(key("DATE0"), "0101");  // not rewritten
    // Moving the time before the clock's 08:00 marks the record done for today.
    EXPECT_TRUE(list_.records()[0].doneToday);
    EXPECT_EQ(list_.rows()[0].timeText, " 7:00 AM");
    // Made a once-alarm: DATE becomes today, so it still rings today.
    e.hour = 10;
    e.repeat = 0;
    e.memo = "new memo";
    ASSERT_TRUE(list_.modify(0, e));
    // The repeating entry turned one-time takes today's date instead of its old 0101.
    EXPECT_EQ(key("DATE0"), "0610");
    EXPECT_EQ(key("REPEAT0"), "0");
    EXPECT_EQ(key("MEMO0"), "new memo");
    EXPECT_FALSE(list_.rows()[0].repeating);
    EXPECT_EQ(ringAt(2026, 6, 10, 10, 0, 0), "a");
    // It is also what a restart on the same day would load.
    store("COUNT=1\nTITLE0=a\nHOUR0=23\nMINUTE0=0\nDATE0=0101\nREPEAT0=128\n");
    list_.load();
    e = *list_.editorValues(0);
    e.repeat = 0;
    ASSERT_TRUE(list_.modify(0, e));
    // After the change DATE0 holds today's date, so a reload keeps the entry instead of dropping
    // it as another day's one-time alarm.
    list_.load();
    EXPECT_EQ(list_.records().size(), 1u);
}

TEST_F(AlarmListTest, ModifyAndRemoveNeedASelectedRow) {
    list_.load();
    // Out-of-range indexes give a failed Status with this error text.
    Status m = list_.modify(0, {});
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text, "No selected item.");
    Status r = list_.remove(3);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "No selected item.");
    EXPECT_FALSE(list_.editorValues(0));
}

TEST_F(AlarmListTest, RemoveMiddleShiftsEntriesAndRecordsFollow) {
    store(
        "COUNT=3\nTITLE0=one\nMEMO0=m1\nHOUR0=9\nMINUTE0=0\nDATE0=0101\nREPEAT0=128\n"
        "TITLE1=two\nMEMO1=m2\nHOUR1=10\nMINUTE1=0\nDATE1=0101\nREPEAT1=128\n"
        "TITLE2=three\nMEMO2=m3\nHOUR2=11\nMINUTE2=15\nDATE2=0202\nREPEAT2=64\n");
    clock_.set(2026, 6, 14, 8, 0, 0);  // a Sunday
    list_.load();
    // Removing entry 1 moves entry 2's keys down to index 1 and lowers COUNT to 2.
    ASSERT_TRUE(list_.remove(1));
    EXPECT_EQ(key("COUNT"), "2");
    EXPECT_EQ(key("TITLE1"), "three");
    EXPECT_EQ(key("MEMO1"), "m3");
    EXPECT_EQ(key("HOUR1"), "11");
    EXPECT_EQ(key("MINUTE1"), "15");
    EXPECT_EQ(key("DATE1"), "0202");
    EXPECT_EQ(key("REPEAT1"), "64");
    EXPECT_EQ(key("TITLE0"), "one");
    // The records are renumbered along with the stored entries, so ids match their keys again.
    EXPECT_EQ(ids(), (std::vector<int>{0, 1}));
    // The former third alarm still rings with its own subject and memo.
    clock_.set(2026, 6, 14, 11, 15, 0);
    // At 11:15 both "one" and "three" are due; the first tick rings "one", and the second rings
    // the moved entry.
    list_.tick({});  // "one" is due first
    AlarmTickResult r = list_.tick({});
    ASSERT_TRUE(r.ring);
    EXPECT_EQ(r.ring->subject, "three");
    EXPECT_EQ(r.ring->memo, "m3");
    // Removing the first moves the last one down again.
    ASSERT_TRUE(list_.remove(0));
    EXPECT_EQ(key("TITLE0"), "three");
    EXPECT_EQ(list_.rows()[0].subject, "three");
}

TEST_F(AlarmListTest, SectionDeletedOnlyWhenNothingIsStored) {
    // A once-alarm of another day is stored but not in memory.
    store(
        "COUNT=2\nTITLE0=daily\nHOUR0=9\nMINUTE0=0\nREPEAT0=128\n"
        "TITLE1=later\nHOUR1=9\nMINUTE1=0\nREPEAT1=0\nDATE1=1224\n");
    clock_.set(2026, 6, 10, 8, 0, 0);
    list_.load();
    ASSERT_EQ(list_.records().size(), 1u);
    // The only record in memory is removed, but the stored one-time entry survives, moved down to
    // index 0.
    ASSERT_TRUE(list_.remove(0));
    EXPECT_TRUE(list_.empty());
    EXPECT_EQ(key("COUNT"), "1");
    EXPECT_EQ(key("TITLE0"), "later");
    EXPECT_EQ(key("DATE0"), "1224");

    store("COUNT=1\nTITLE0=only\nHOUR0=9\nMINUTE0=0\nREPEAT0=128\n");
    list_.load();
    ASSERT_TRUE(list_.remove(0));
    // With nothing stored any more, the whole section is deleted rather than left with COUNT=0.
    EXPECT_FALSE(ProfileFile(ini_).read().hasSection("ALARM"));
}

}  // namespace
}  // namespace viv::alarms
