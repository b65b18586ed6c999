/*
 * Unit tests for Scheduler, driven through a fake host that logs each host call as a text line and
 * runs timers on a clock that moves only when a test advances it. Rig builds a scheduler over its
 * own account list and settings and points the host back at it, so firing timers and delivering
 * posted check-all steps call straight into the scheduler. Tests change settings and host answers,
 * drive start-up, passes, single checks, the window, sleep and power events, and then compare the
 * logged lines or query the scheduler's state. Posted check-all steps only raise a counter until
 * pump() delivers them, so each test decides whether a timer fires before or after the next step
 * of a pass.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "checker/Scheduler.h"

namespace viv {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Lines = std::vector<std::string>;

// Maps each tray icon state to the word used in the log. The "?" after the switch covers a value
// outside the listed enumerators and keeps every path returning.
const char* iconName(TrayIconState icon) {
    switch (icon) {
        case TrayIconState::Normal:
            return "Normal";
        case TrayIconState::Checking:
            return "Checking";
        case TrayIconState::NewMail:
            return "NewMail";
        case TrayIconState::Sleep:
            return "Sleep";
        case TrayIconState::Alarm:
            return "Alarm";
    }
    return "?";
}

// Gives the log word for each worker operation, with the same "?" fallback for values outside the
// enum.
const char* operationName(WorkerOperation op) {
    switch (op) {
        case WorkerOperation::Check:
            return "Check";
        case WorkerOperation::View:
            return "View";
        case WorkerOperation::Delete:
            return "Delete";
        case WorkerOperation::SaveToInbox:
            return "SaveToInbox";
    }
    return "?";
}

// Gives the log word for each message icon, with the same "?" fallback.
const char* messageIconName(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::None:
            return "None";
        case MessageIcon::Information:
            return "Information";
        case MessageIcon::Warning:
            return "Warning";
        case MessageIcon::Error:
            return "Error";
    }
    return "?";
}

// Records every call as a line and keeps the windows' timers on a clock that
// only moves when the test advances it; posted check-all steps wait for
// pump().
class FakeHost : public SchedulerHost {
  public:
    // Rig sets this after construction. advance() and pump() call into it, so it must be set
    // before either runs.
    Scheduler* scheduler = nullptr;
    // Every host call appends one line here, in call order. Tests compare slices of it, filter it,
    // or empty it through Rig::take.
    Lines log;

    // What the windows answer.
    std::set<int> refusedTimers;
    bool balloons = true;
    bool tray = true;
    bool fullScreen = false;
    bool alarmLooping = false;
    PasswordAnswer password = PasswordAnswer::Accepted;
    // showWindow and hideWindow keep this in step. Tests also set it directly, for example so that
    // hiding has a window to hide.
    bool visible = false;

    // The attempt is logged before the refusal check, so a refused id still shows an arm line.
    // Re-arming an id replaces its entry, and the due time restarts from the current clock. For
    // example, at time 5010, arming id 7 for 600000 makes it due at 605010.
    bool armTimer(int id, int64_t periodMs) override {
        log.push_back("arm " + std::to_string(id) + " " + std::to_string(periodMs));
        if (refusedTimers.count(id) != 0)
            return false;
        timers_[id] = Timer{now_ + periodMs, periodMs, ++sequence_};
        return true;
    }
    void killTimer(int id) override {
        log.push_back("kill " + std::to_string(id));
        timers_.erase(id);
    }
    // Only counts the step. Nothing reaches the scheduler until pump() runs, which lets a test
    // slip a timer in between.
    void postCheckNext() override {
        log.push_back("post CheckNext");
        ++posted_;
    }
    void setTrayIcon(TrayIconState icon) override { log.push_back(std::string("icon ") + iconName(icon)); }
    void setTooltip(const std::string& text) override { log.push_back("tooltip " + text); }
    void setTitle(const std::string& text) override { log.push_back("title " + text); }
    void setPageNewMailImage(int pageIndex, bool on) override {
        log.push_back("tab " + std::to_string(pageIndex) + (on ? " on" : " off"));
    }
    void setWaitCursor(bool on) override { log.push_back(on ? "cursor wait" : "cursor arrow"); }
    void startWorker(int timerId, WorkerOperation op) override {
        log.push_back("worker " + std::to_string(timerId) + " " + operationName(op));
    }
    void startInternetTest() override { log.push_back("inettest"); }
    void syncClockNow() override { log.push_back("sync"); }
    void playNewMailSound() override { log.push_back("sound"); }
    void afterNotification(int timerId) override { log.push_back("notified " + std::to_string(timerId)); }
    void afterWindowHidden(int timerId) override { log.push_back("hidden " + std::to_string(timerId)); }
    bool balloonsAvailable() const override { return balloons; }
    void showBalloon(const std::string& text, const std::string& title, MessageIcon icon,
                     int seconds) override {
        log.push_back("balloon " + title + " | " + text + " | " + messageIconName(icon) + " " +
                      std::to_string(seconds));
    }
    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override {
        log.push_back("message " + title + " | " + text + " | " + messageIconName(icon));
    }
    bool isWindowVisible() const override { return visible; }
    void showWindow(int pageIndex, bool takeFocus, bool topMost) override {
        log.push_back("show page=" + std::to_string(pageIndex) + " focus=" + std::to_string(takeFocus) +
                      " top=" + std::to_string(topMost));
        visible = true;
    }
    void hideWindow() override {
        log.push_back("hide");
        visible = false;
    }
    bool trayAdded() const override { return tray; }
    bool addTrayIcon() override {
        log.push_back("addtray");
        tray = true;
        return true;
    }
    bool fullScreenAppActive() const override { return fullScreen; }
    PasswordAnswer askProtectionPassword() override {
        log.push_back("password");
        return password;
    }
    bool alarmSoundLooping() const override { return alarmLooping; }
    void stopAlarmSound() override {
        log.push_back("stopsound");
        alarmLooping = false;
    }

    // Moves the clock on by `ms`, firing the due timers in time order (in
    // arming order when due together); the blink and clock timers repeat.
    void advance(int64_t ms) {
        const int64_t end = now_ + ms;
        // The whole map is rescanned after each firing, because the scheduler may arm or kill
        // timers from inside timerFired.
        for (;;) {
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                // Timers due exactly at the end are fired too, since only those due later are
                // skipped.
                if (it->second.due > end)
                    continue;
                if (next == timers_.end() || it->second.due < next->second.due ||
                    (it->second.due == next->second.due && it->second.sequence < next->second.sequence))
                    next = it;
            }
            if (next == timers_.end())
                break;
            const int id = next->first;
            // The clock jumps to the firing time first. Timers the scheduler arms inside
            // timerFired then count their period from that moment, not from the end of the
            // advance.
            now_ = next->second.due;
            // Repeating timers stay in the map, with the next due time moved on by one period. For
            // example, a 500 ms timer fired at 1000 is next due at 1500. Every other timer is
            // one-shot and is removed before the scheduler hears of it, so a re-arm inside
            // timerFired creates a fresh entry.
            if (id == timer_id::kBlink || id == timer_id::kSyncClock)
                next->second.due += next->second.period;
            else
                timers_.erase(next);
            // The iterator is not touched after this call, since the call may change the map.
            scheduler->timerFired(id);
        }
        // The clock lands on the requested end even when no timer was due, so later arming counts
        // from there.
        now_ = end;
    }

    // Delivers the queued check-all steps, and those they queue, in order.
    void pump() {
        // Each delivery may post further steps. These raise posted_ and are delivered by the same
        // loop. After 100 deliveries the test fails instead of spinning forever.
        for (int guard = 0; posted_ > 0; ++guard) {
            if (guard == 100) {
                ADD_FAILURE() << "the check-all step keeps posting itself";
                return;
            }
            // The counter drops before the call, so a step the scheduler posts from inside
            // onCheckNext is counted afresh.
            --posted_;
            scheduler->onCheckNext();
        }
    }

    // True while the id has a pending or repeating timer. One-shot timers drop out once they fire
    // or are killed.
    bool armed(int id) const { return timers_.count(id) != 0; }

  private:
    // due is an absolute time on the fake clock in milliseconds. period is used only by the
    // repeating timers. sequence orders timers that are due at the same moment.
    struct Timer {
        int64_t due;
        int64_t period;
        int sequence;
    };
    // Keyed by timer id, so at most one timer per id is pending at a time.
    std::map<int, Timer> timers_;
    int64_t now_ = 0;
    int sequence_ = 0;
    // Number of check-all steps posted but not yet delivered.
    int posted_ = 0;
};

// Owns one host, account list, settings and scheduler. The scheduler is declared last, so it is
// built from references to members that are already constructed. Tests may change settings after
// construction, before driving the scheduler.
struct Rig {
    FakeHost host;
    AccountList accounts;
    CheckerSettings settings;
    Scheduler sched{host, accounts, settings};

    // Points the host back at the scheduler, so timer firing and pump reach it.
    Rig() { host.scheduler = &sched; }

    // Adds an account and returns the timer id the list gives it. In these tests the first account
    // added gets 7, the second 8 and the third 9. The default ten minutes shows up in the log as
    // 600000 ms.
    int add(const std::string& name, int minutes = 10, bool enabled = true) {
        MailAccount account;
        account.name = name;
        account.intervalMinutes = minutes;
        account.checkEnabled = enabled;
        return accounts.add(std::move(account)).timerId;
    }
    // Finds the account by timer id rather than by position. It throws when nothing matches, so a
    // test that names a wrong id fails loudly instead of touching another account.
    MailAccount& account(int timerId) {
        for (size_t i = 0; i < accounts.size(); ++i)
            if (accounts.at(i).timerId == timerId)
                return accounts.at(i);
        throw std::out_of_range("no account with that timer");
    }
    // Start-up up to the confirmed internet test; a start-up pass is queued,
    // not yet delivered.
    void startUp() {
        sched.start(false);
        // 10 ms for the start-up timer plus the 5000 ms wait used when not started at logon, so
        // the internet test has started before the answer comes.
        host.advance(10 + 5000);
        sched.internetTestDone(true);
        // Clears the log so tests see only what follows start-up.
        host.log.clear();
    }
    // The worker ends the running check of `timerId` with `newMail` new mails.
    void finish(int timerId, int newMail, bool ok = true) {
        // The count is set before the report, because the tooltips and balloons the report
        // produces state that number.
        account(timerId).newMailCount = newMail;
        sched.checkCompleted(timerId, ok);
    }
    // Hands back everything logged so far. The explicit clear leaves the log empty whatever state
    // the move left it in.
    Lines take() {
        Lines out = std::move(host.log);
        host.log.clear();
        return out;
    }
    // Filters without clearing the log. rfind starting at position 0 only matches at the start of
    // a line, so it works as a starts-with test.
    Lines linesStartingWith(const std::string& prefix) const {
        Lines out;
        for (const std::string& line : host.log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
};

// --- start-up ---------------------------------------------------------------

TEST(SchedulerStartUp, NothingHappensUntilTheInternetTestWhichWaitsLongerAtLogon) {
    // When started at logon the internet test waits 20000 ms; when started by hand it waits 5000
    // ms. Either way nothing happens between the first step and that wait.
    struct Case {
        bool atLogon;
        int64_t delay;
    } cases[] = {{false, 5000}, {true, 20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atLogon ? "at logon" : "started by hand");
        Rig r;
        r.add("Home");
        r.sched.start(c.atLogon);
        // start only arms timer 0 for 10 ms. Nothing else happens until that timer fires.
        EXPECT_THAT(r.take(), ElementsAre("arm 0 10"));
        r.host.advance(10);
        // The window is hidden through the hiding rules, then the test waits.
        EXPECT_THAT(r.take(),
                    ElementsAre("kill 0", "kill 2", "hide", "hidden 7", "arm 1 " + std::to_string(c.delay)));
        EXPECT_FALSE(r.sched.windowShown());
        // One millisecond short of the delay nothing fires. The last millisecond fires timer 1,
        // which is killed as it starts the test.
        r.host.advance(c.delay - 1);
        EXPECT_THAT(r.take(), IsEmpty());
        r.host.advance(1);
        EXPECT_THAT(r.take(), ElementsAre("kill 1", "tooltip Checking internet connection...", "inettest"));
    }
}

TEST(SchedulerStartUp, WhatFollowsTheConfirmedConnection) {
    // Each case compares every host call from the firing of timer 1 through the positive answer. A
    // start-up pass is posted when checking at start; otherwise the account timer is armed for a
    // full interval. Clock sync comes before either. With noInternetCheck there is no test and no
    // tooltip at all.
    struct Case {
        const char* name;
        bool checkAtStart;
        bool syncClock;
        bool noInternetCheck;
        Lines afterTest;  // from timer 1 firing on
    } cases[] = {
        {"check at start",
         true,
         false,
         false,
         {"kill 1", "tooltip Checking internet connection...", "inettest", "tooltip Vivorizud",
          "post CheckNext"}},
        {"timers only",
         false,
         false,
         false,
         {"kill 1", "tooltip Checking internet connection...", "inettest", "tooltip Vivorizud",
          "arm 7 600000"}},
        {"clock first",
         true,
         true,
         false,
         {"kill 1", "tooltip Checking internet connection...", "inettest", "tooltip Vivorizud", "sync",
          "post CheckNext"}},
        // No test to announce: the tooltip is left alone.
        {"no internet check", false, false, true, {"kill 1", "arm 7 600000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.add("Home");
        r.settings.checkAtStart = c.checkAtStart;
        r.settings.syncClock = c.syncClock;
        r.settings.noInternetCheck = c.noInternetCheck;
        r.sched.start(false);
        r.host.advance(10);
        // Drops the start-up timer's lines, so the comparison begins with timer 1 firing.
        r.take();
        r.host.advance(5000);
        r.sched.internetTestDone(true);
        EXPECT_EQ(r.take(), c.afterTest);
        EXPECT_TRUE(r.sched.internetConfirmed());
        // A second answer schedules nothing more.
        r.sched.internetTestDone(true);
        EXPECT_THAT(r.take(), IsEmpty());
    }
}

TEST(SchedulerStartUp, WithoutCheckAtStartTheFirstCheckComesOneIntervalAfterTheTest) {
    // Without checkAtStart, timer 7 is armed for 600000 ms when the test is confirmed. Pumping
    // shows no pass was posted, and the check starts exactly one interval later.
    Rig r;
    r.add("Home");
    r.settings.checkAtStart = false;
    r.startUp();
    r.host.pump();
    r.host.advance(600000 - 1);
    EXPECT_THAT(r.take(), IsEmpty());
    r.host.advance(1);
    // A timer check kills its own timer and timer 2, announces the account in the tooltip and
    // title, sets the wait cursor, and only then starts the worker.
    EXPECT_THAT(r.take(),
                ElementsAre("kill 7", "kill 2", "tooltip Checking mailbox Home.", "icon Checking",
                            "title Vivorizud - Checking mailbox Home.", "cursor wait", "worker 7 Check"));
}

TEST(SchedulerStartUp, AFailingInternetTestIsRetriedEveryFiveSecondsAndNothingIsChecked) {
    // The account's one-minute interval would be due many times over, yet no check may start while
    // the connection is unconfirmed.
    Rig r;
    r.add("Home", 1);
    r.sched.start(false);
    // 5010 ms brings the clock to the first internet test.
    r.host.advance(5010);
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        r.take();
        r.sched.internetTestDone(false);
        // Each failed answer arms timer 1 for another 5000 ms.
        EXPECT_THAT(r.take(), ElementsAre("arm 1 5000"));
        r.host.advance(4999);
        // Pumping here shows the failure posted no check-all step.
        r.host.pump();
        EXPECT_THAT(r.take(), IsEmpty());
        r.host.advance(1);
        EXPECT_THAT(r.host.log, Contains("inettest"));
        EXPECT_FALSE(r.sched.internetConfirmed());
    }
    // Only the confirmed answer posts the start-up pass, since checkAtStart is left at its
    // default. The pass then starts the first account.
    r.sched.internetTestDone(true);
    EXPECT_THAT(r.host.log, Contains("post CheckNext"));
    r.host.pump();
    EXPECT_THAT(r.host.log, Contains("worker 7 Check"));
}

// --- check-all passes -------------------------------------------------------

TEST(SchedulerPass, ADisabledAccountIsSkippedAndGetsNoTimer) {
    Rig r;
    // The disabled account is added first and still takes timer 7, so the enabled one gets 8.
    const int off = r.add("Off", 10, false);
    const int on = r.add("On");
    r.startUp();
    r.host.pump();
    EXPECT_THAT(r.host.log, Contains("worker 8 Check"));
    EXPECT_THAT(r.host.log, Not(Contains("worker 7 Check")));
    // passPosition counts the skipped account too: after starting the second account it is 2.
    EXPECT_EQ(r.sched.passPosition(), 2);
    EXPECT_TRUE(r.sched.passRunning());
    r.take();
    r.finish(on, 0);
    EXPECT_THAT(r.host.log, Contains("post CheckNext"));
    r.host.pump();
    EXPECT_THAT(r.host.log, Contains("tooltip All mailbox checked."));
    EXPECT_THAT(r.host.log, Contains("title Vivorizud"));
    EXPECT_THAT(r.host.log, Contains("arm 8 600000"));
    // The disabled account's timer is never armed, not even when the pass ends and re-arms the
    // rest.
    EXPECT_THAT(r.host.log, Not(Contains(StartsWith("arm " + std::to_string(off)))));
    EXPECT_THAT(r.host.log, Not(Contains(StartsWith("worker"))));
    EXPECT_FALSE(r.sched.passRunning());
    // Ending the pass resets the position to 0 and frees the worker.
    EXPECT_EQ(r.sched.passPosition(), 0);
    EXPECT_FALSE(r.sched.busy());
}

TEST(SchedulerPass, TheEndOfAPassShowsBlinksOrSaysThereIsNoMail) {
    constexpr const char* kNoNewMails =
        "balloon Checked all selected mailbox | No new mails. | Information 30";
    constexpr const char* kWorkHasTwo = "balloon Vivorizud | Work has 2 new mails. | Information 30";
    // The cases cover how a pass ends. A manual pass with no mail still reports, by balloon when
    // balloons are available and otherwise by showing the window. With new mail, the window opens
    // on page 2 when the pass is manual or showWindow is set; otherwise the tray icon blinks. An
    // automatic pass with no mail reports nothing.
    struct Case {
        const char* name;
        bool manual;
        bool showWindow;
        bool balloons;
        int newMail;          // found by the second account
        const char* show;     // the show line, "" when the window stays hidden
        const char* balloon;  // "" when none
        bool blink;
    } cases[] = {
        {"manual, no mail, balloons", true, false, true, 0, "", kNoNewMails, false},
        {"manual, no mail, no balloons", true, false, false, 0, "show page=-1 focus=1 top=0", "", false},
        {"manual, new mail", true, false, true, 2, "show page=2 focus=1 top=0", kWorkHasTwo, false},
        {"automatic, new mail, window", false, true, true, 2, "show page=2 focus=1 top=0", kWorkHasTwo,
         false},
        {"automatic, new mail, no window", false, false, true, 2, "", kWorkHasTwo, true},
        {"automatic, new mail, no balloons", false, false, false, 2, "", "", true},
        {"automatic, no mail", false, true, false, 0, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const int first = r.add("Home");
        const int second = r.add("Work");
        // A manual pass is started with checkNow. Otherwise the pass that runs is the start-up
        // pass posted because checkAtStart is set.
        r.settings.checkAtStart = !c.manual;
        r.settings.showWindow = c.showWindow;
        r.host.balloons = c.balloons;
        r.startUp();
        if (c.manual)
            r.sched.checkNow();
        r.host.pump();
        r.finish(first, 0);
        r.host.pump();
        r.finish(second, c.newMail);
        // The new-mail notification comes with the account's check, the
        // rest when the pass ends.
        const Lines atCheck = r.take();
        r.host.pump();
        const Lines shows = r.linesStartingWith("show");
        if (*c.show)
            EXPECT_THAT(shows, ElementsAre(c.show));
        else
            EXPECT_THAT(shows, IsEmpty());
        Lines balloons;
        // Balloons are gathered from both slices of the log. The per-account balloon was logged
        // before take(), and the end-of-pass balloon after it.
        for (const Lines& part : {atCheck, r.host.log})
            for (const std::string& line : part)
                if (line.rfind("balloon", 0) == 0)
                    balloons.push_back(line);
        if (*c.balloon)
            EXPECT_THAT(balloons, ElementsAre(c.balloon));
        else
            EXPECT_THAT(balloons, IsEmpty());
        EXPECT_EQ(r.host.armed(timer_id::kBlink), c.blink);
        // An empty show string means the window must stay hidden.
        EXPECT_EQ(r.sched.windowShown(), *c.show != '\0');
        EXPECT_FALSE(r.sched.passRunning());
        // Both accounts run on their timers again.
        EXPECT_TRUE(r.host.armed(first));
        EXPECT_TRUE(r.host.armed(second));
    }
}

// --- busy worker ------------------------------------------------------------

TEST(SchedulerBusy, CommandsDoNothingWhileTheWorkerRuns) {
    // Each busy state is crossed with each command. The busy state is either a timer check of
    // account 7, started by its first interval elapsing, or a View started on account 7.
    struct Busy {
        const char* name;
        std::function<void(Rig&)> start;
    } busies[] = {
        {"a timer check", [](Rig& r) { r.host.advance(600000); }},
        {"a view", [](Rig& r) { EXPECT_TRUE(r.sched.startOperation(7, WorkerOperation::View)); }},
    };
    struct Action {
        const char* name;
        std::function<void(Rig&)> run;
    } actions[] = {
        {"Check Now", [](Rig& r) { r.sched.checkNow(); }},
        {"Check Mailbox", [](Rig& r) { r.sched.checkAccountNow(9); }},
        {"Delete", [](Rig& r) { EXPECT_FALSE(r.sched.startOperation(9, WorkerOperation::Delete)); }},
    };
    for (const Busy& b : busies) {
        for (const Action& a : actions) {
            SCOPED_TRACE(std::string(b.name) + " / " + a.name);
            Rig r;
            r.add("Home");
            r.add("Work", 20);
            r.add("Club", 20);
            r.settings.checkAtStart = false;
            r.startUp();
            b.start(r);
            r.take();
            a.run(r);
            r.host.pump();
            EXPECT_THAT(r.host.log, IsEmpty());
            EXPECT_TRUE(r.sched.busy());
            // The command for account 9 neither replaces the running job nor marks account 9 busy.
            // Nothing is logged, not even a posted step.
            EXPECT_EQ(r.sched.currentTimerId(), 7);
            EXPECT_FALSE(r.account(9).busy);
        }
    }
}

TEST(SchedulerBusy, AnAccountTimerIsRetriedEachSecondUntilTheWorkerIsFree) {
    Rig r;
    const int home = r.add("Home", 20);
    const int work = r.add("Work");
    r.settings.checkAtStart = false;
    r.startUp();
    // A SaveToInbox on Home keeps the worker busy while Work's ten-minute timer falls due. Home's
    // own twenty-minute timer is not yet due.
    ASSERT_TRUE(r.sched.startOperation(home, WorkerOperation::SaveToInbox));
    r.take();
    r.host.advance(600000);
    // Finding the worker busy, Work's timer is killed and re-armed for one second, and it goes on
    // retrying each second.
    EXPECT_THAT(r.take(), ElementsAre("kill 8", "arm 8 1000"));
    r.host.advance(1000);
    EXPECT_THAT(r.take(), ElementsAre("kill 8", "arm 8 1000"));
    r.sched.operationCompleted(home);
    // Ending the operation only restores the cursor. The waiting account starts when its
    // one-second retry next fires.
    EXPECT_THAT(r.take(), ElementsAre("cursor arrow"));
    r.host.advance(1000);
    EXPECT_THAT(r.host.log, Contains("worker " + std::to_string(work) + " Check"));
    EXPECT_EQ(r.sched.currentTimerId(), work);
}

TEST(SchedulerBusy, ARetriedTimerCheckRunsBetweenTwoAccountsOfAPassWhichWaitsForIt) {
    Rig r;
    const int home = r.add("Home");
    const int work = r.add("Work");
    // Club checks every minute, so its timer falls due while the pass is still on Home.
    const int club = r.add("Club", 1);
    r.settings.checkAtStart = false;
    r.startUp();
    // 59000 ms after start-up, Club is due in one more second, which lands during Home's check.
    r.host.advance(59000);
    r.sched.checkNow();
    r.host.pump();
    ASSERT_EQ(r.sched.currentTimerId(), home);
    r.take();
    r.host.advance(1000);  // the club's timer finds the worker busy
    EXPECT_THAT(r.take(), ElementsAre("kill 9", "arm 9 1000"));
    r.finish(home, 0);
    // Between two accounts the worker is free, but the pass is not over.
    r.sched.checkNow();
    // The only post line is the one from Home's completion. checkNow adds no second step while a
    // pass is running.
    EXPECT_THAT(r.linesStartingWith("post"), ElementsAre("post CheckNext"));
    // The retry fires before the pass's next step is delivered.
    r.host.advance(1000);
    // The retried Club timer finds the worker free and starts its check before the pass's step is
    // delivered.
    EXPECT_THAT(r.host.log, Contains("worker 9 Check"));
    r.take();
    r.host.pump();
    EXPECT_THAT(r.host.log, Not(Contains(StartsWith("worker"))));
    // The delivered step finds the worker busy. It neither starts an account nor reposts itself;
    // the pass resumes from Club's completion instead.
    EXPECT_THAT(r.host.log, Not(Contains("post CheckNext")));
    EXPECT_TRUE(r.sched.passRunning());
    r.take();
    r.finish(club, 0);
    // Club's completion posts the pass's next step, even though Club ran as a timer check.
    EXPECT_THAT(r.linesStartingWith("post"), ElementsAre("post CheckNext"));
    r.host.pump();
    EXPECT_THAT(r.linesStartingWith("worker"), ElementsAre("worker 8 Check"));
    r.take();
    r.finish(work, 0);
    r.host.pump();
    // The pass goes on to its own turn of the club.
    EXPECT_THAT(r.linesStartingWith("worker"), ElementsAre("worker 9 Check"));
    r.finish(club, 0);
    r.host.pump();
    EXPECT_THAT(r.host.log, Contains("tooltip All mailbox checked."));
    EXPECT_FALSE(r.sched.passRunning());
    // The pass ran once: nothing is queued any more.
    r.take();
    r.host.pump();
    EXPECT_THAT(r.host.log, IsEmpty());
}

TEST(SchedulerBusy, ATimerCheckThatSlipsInBeforeAManualPassLeavesThePassManual) {
    Rig r;
    const int home = r.add("Home");
    r.settings.checkAtStart = false;
    r.startUp();
    // Home's timer falls due one millisecond after checkNow posts the pass's first step, so the
    // timer check runs first.
    r.host.advance(600000 - 1);
    r.sched.checkNow();
    r.host.advance(1);  // the timer fires before the pass's step arrives
    r.host.pump();
    ASSERT_EQ(r.sched.currentTimerId(), home);
    r.finish(home, 0);
    // No window appears after the slipped-in timer check.
    EXPECT_THAT(r.linesStartingWith("show"), IsEmpty());
    r.host.pump();
    r.finish(home, 0);
    r.host.pump();
    // The pass still checks Home itself and ends as a manual pass, with the no-new-mail balloon.
    EXPECT_THAT(r.linesStartingWith("balloon"),
                ElementsAre("balloon Checked all selected mailbox | No new mails. | Information 30"));
    EXPECT_FALSE(r.sched.passRunning());
}

TEST(SchedulerBusy, AnOperationSetsAndClearsBothBusyFlags) {
    Rig r;
    const int home = r.add("Home");
    const int work = r.add("Work");
    r.settings.checkAtStart = false;
    r.startUp();
    struct Refused {
        const char* name;
        int timerId;
        WorkerOperation op;
    } refused[] = {{"unknown account", 42, WorkerOperation::View}, {"a check", home, WorkerOperation::Check}};
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(r.sched.startOperation(c.timerId, c.op));
        EXPECT_THAT(r.take(), IsEmpty());
        EXPECT_FALSE(r.sched.busy());
    }
    ASSERT_TRUE(r.sched.startOperation(home, WorkerOperation::Delete));
    EXPECT_THAT(r.take(), ElementsAre("cursor wait", "worker 7 Delete"));
    EXPECT_TRUE(r.sched.busy());
    EXPECT_TRUE(r.account(home).busy);
    EXPECT_EQ(r.sched.currentTimerId(), home);
    // A second operation is refused while one runs, even on another account.
    EXPECT_FALSE(r.sched.startOperation(work, WorkerOperation::View));
    // Reports that are not the running job's leave it alone.
    r.sched.operationCompleted(work);
    // A check report for the running account does not end an operation.
    r.sched.checkCompleted(home, true);
    EXPECT_THAT(r.take(), IsEmpty());
    EXPECT_TRUE(r.account(home).busy);
    r.sched.operationCompleted(home);
    EXPECT_THAT(r.take(), ElementsAre("cursor arrow"));
    EXPECT_FALSE(r.sched.busy());
    EXPECT_FALSE(r.account(home).busy);
    // currentTimerId is 0 once the worker is idle.
    EXPECT_EQ(r.sched.currentTimerId(), 0);
}

TEST(SchedulerBusy, ViewAndDeleteFailuresAreReportedAsErrors) {
    struct Case {
        WorkerOperation op;
        Lines lines;
    } cases[] = {
        {WorkerOperation::View, {"message Error | Failed to view mails. | Error"}},
        {WorkerOperation::Delete, {"message Error | Failed to delete mail. | Error"}},
        {WorkerOperation::SaveToInbox, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(operationName(c.op));
        Rig r;
        // A rig with no accounts is enough. View and Delete failures each show one error message,
        // and SaveToInbox failures show none.
        r.sched.reportOperationFailure(c.op);
        EXPECT_EQ(r.take(), c.lines);
    }
}

// --- single checks ----------------------------------------------------------

TEST(SchedulerCheck, TheResultOfATimerCheck) {
    // Each case sets Home's new-mail count, then reports its timer check. The tab line for page 1
    // follows whether any new mail was found; a failed check gives the failure tooltip and a
    // cleared tab.
    struct Case {
        const char* name;
        bool ok;
        int newMail;
        bool showWindow;
        const char* tooltip;
        const char* tab;
        bool shown;
        bool blink;
    } cases[] = {
        {"no mail", true, 0, true, "tooltip No new mail in Home.", "tab 1 off", false, false},
        {"failed", false, 0, true, "tooltip Failed to check mailbox Home.", "tab 1 off", false, false},
        {"new mail, window", true, 3, true, "tooltip Home has 3 new mails.", "tab 1 on", true, false},
        {"new mail, no window", true, 3, false, "tooltip Home has 3 new mails.", "tab 1 on", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const int home = r.add("Home");
        r.settings.checkAtStart = false;
        r.settings.showWindow = c.showWindow;
        r.startUp();
        r.host.advance(600000);
        r.take();
        r.finish(home, c.newMail, c.ok);
        // The timer is re-armed first, whatever the result.
        ASSERT_FALSE(r.host.log.empty());
        EXPECT_EQ(r.host.log.front(), "arm 7 600000");
        EXPECT_THAT(r.host.log, Contains(c.tooltip));
        EXPECT_THAT(r.host.log, Contains(c.tab));
        EXPECT_THAT(r.host.log, Contains("title Vivorizud"));
        EXPECT_THAT(r.host.log, Contains("notified 7"));
        if (c.newMail > 0)
            EXPECT_THAT(r.linesStartingWith("balloon"),
                        ElementsAre("balloon Vivorizud | Home has 3 new mails. | Information 30"));
        else
            EXPECT_THAT(r.linesStartingWith("balloon"), IsEmpty());
        // The cursor is restored last, after every notification.
        EXPECT_EQ(r.host.log.back(), "cursor arrow");
        EXPECT_EQ(r.sched.windowShown(), c.shown);
        EXPECT_EQ(r.host.armed(timer_id::kBlink), c.blink);
        // Only blinking marks the mail as pending; a shown window does not.
        EXPECT_EQ(r.sched.newMailPending(), c.blink);
        // The sound timer is armed for any new mail, whether or not the window is shown.
        EXPECT_EQ(r.host.armed(timer_id::kSound), c.newMail > 0);
        EXPECT_FALSE(r.sched.busy());
        EXPECT_FALSE(r.account(home).busy);
        if (c.shown) {
            EXPECT_THAT(r.host.log, Contains("show page=1 focus=1 top=0"));
        }
        // The next check comes one interval later.
        r.take();
        r.host.advance(600000 - 1);
        EXPECT_THAT(r.host.log, Not(Contains(StartsWith("worker"))));
        r.host.advance(1);
        EXPECT_THAT(r.host.log, Contains("worker 7 Check"));
    }
}

// --- the new-mail sound -----------------------------------------------------

TEST(SchedulerSound, APassPlaysOnceASecondAfterItEnds) {
    Rig r;
    const int home = r.add("Home");
    const int work = r.add("Work");
    r.startUp();
    r.host.pump();
    // Both accounts find new mail, yet the sound timer is armed only when the pass ends, not after
    // each account.
    r.finish(home, 1);
    r.host.pump();
    r.finish(work, 2);
    EXPECT_THAT(r.host.log, Not(Contains("arm 6 1000")));
    r.host.pump();
    EXPECT_THAT(r.linesStartingWith("arm 6"), ElementsAre("arm 6 1000"));
    r.take();
    r.host.advance(999);
    EXPECT_THAT(r.host.log, Not(Contains("sound")));
    r.host.advance(1);
    // Timer 6 is killed as it fires and plays the sound once. Nothing repeats it over the next ten
    // seconds.
    EXPECT_THAT(r.take(), ElementsAre("kill 6", "sound"));
    r.host.advance(10000);
    EXPECT_THAT(r.host.log, Not(Contains("sound")));
}

TEST(SchedulerSound, SingleChecksPlayASecondAfterEachCheckWithNewMail) {
    Rig r;
    const int home = r.add("Home");
    const int work = r.add("Work", 20);
    r.settings.checkAtStart = false;
    r.startUp();
    struct Step {
        int timerId;
        int newMail;
        bool sound;
    } steps[] = {{home, 1, true}, {home, 0, false}, {work, 4, true}};
    for (const Step& s : steps) {
        // The trace label packs the id and the mail count together, for example 71 for Home with
        // one mail.
        SCOPED_TRACE(s.timerId * 10 + s.newMail);
        r.sched.checkAccountNow(s.timerId);
        // checkAccountNow goes through the account's timer, so the check has started once the
        // clock moves on by a millisecond.
        r.host.advance(1);
        ASSERT_EQ(r.sched.currentTimerId(), s.timerId);
        r.finish(s.timerId, s.newMail);
        r.take();
        r.host.advance(999);
        EXPECT_THAT(r.host.log, Not(Contains("sound")));
        r.host.advance(1);
        if (s.sound)
            EXPECT_THAT(r.host.log, Contains("sound"));
        else
            EXPECT_THAT(r.host.log, Not(Contains("sound")));
        r.take();
    }
}

TEST(SchedulerSound, ACheckStartedWhileTheSoundWaitsPutsItOffUntilAfterThatCheck) {
    Rig r;
    const int home = r.add("Home");
    const int work = r.add("Work");
    r.settings.checkAtStart = false;
    r.startUp();
    r.sched.checkAccountNow(home);
    r.host.advance(1);
    r.finish(home, 2);
    // Halfway through the one-second wait, Work is checked by hand.
    r.host.advance(500);
    r.sched.checkAccountNow(work);
    r.take();
    r.host.advance(1);
    // Starting Work's check kills the waiting sound timer.
    EXPECT_THAT(r.host.log, Contains("kill 6"));
    r.host.advance(2000);
    EXPECT_THAT(r.host.log, Not(Contains("sound")));
    r.finish(work, 0);
    // Work's completion re-arms the sound for one second although Work found no mail, so Home's
    // mail is still sounded.
    EXPECT_THAT(r.host.log, Contains("arm 6 1000"));
    r.take();
    r.host.advance(1000);
    EXPECT_THAT(r.host.log, Contains("sound"));
}

// --- the report window ------------------------------------------------------

TEST(SchedulerWindow, TheTrayIconBlinksUntilTheWindowIsShownOrHidden) {
    // Home's timer check finds mail with showWindow off, so timer 2 is armed for 500 ms and the
    // icon alternates between NewMail and Normal.
    struct Case {
        const char* name;
        std::function<void(Scheduler&)> act;
    } cases[] = {
        {"shown", [](Scheduler& s) { s.showReportWindow(); }},
        {"shown by the user", [](Scheduler& s) { s.showReportWindow(true); }},
        {"hidden", [](Scheduler& s) { s.hideReportWindow(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const int home = r.add("Home");
        r.settings.checkAtStart = false;
        r.settings.showWindow = false;
        r.startUp();
        r.host.advance(600000);
        r.finish(home, 2);
        EXPECT_THAT(r.host.log, Contains("arm 2 500"));
        r.take();
        for (const char* icon : {"icon NewMail", "icon Normal", "icon NewMail"}) {
            r.host.advance(500);
            EXPECT_THAT(r.linesStartingWith("icon"), ElementsAre(icon));
            r.take();
        }
        r.host.visible = true;  // hiding needs a window to hide
        c.act(r.sched);
        EXPECT_THAT(r.host.log, Contains("kill 2"));
        EXPECT_THAT(r.host.log, Contains("icon Normal"));
        EXPECT_FALSE(r.sched.newMailPending());
        r.take();
        // Five seconds later the icon has stopped changing.
        r.host.advance(5000);
        EXPECT_THAT(r.linesStartingWith("icon"), IsEmpty());
    }
}

TEST(SchedulerWindow, HowTheWindowIsShown) {
    // With no accounts, the window shows page -1 in every case. restoreFocus keeps the focus off
    // the window unless the user asked for it, and alwaysOnTop makes the window top most.
    struct Case {
        const char* name;
        bool alwaysOnTop;
        bool restoreFocus;
        bool userAsked;
        const char* show;
    } cases[] = {
        {"plain", false, false, false, "show page=-1 focus=1 top=0"},
        {"keep focus", false, true, false, "show page=-1 focus=0 top=0"},
        {"top most, keep focus", true, true, false, "show page=-1 focus=0 top=1"},
        {"top most", true, false, false, "show page=-1 focus=1 top=1"},
        {"keep focus, asked by the user", false, true, true, "show page=-1 focus=1 top=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.settings.alwaysOnTop = c.alwaysOnTop;
        r.settings.restoreFocus = c.restoreFocus;
        r.sched.showReportWindow(c.userAsked);
        EXPECT_THAT(r.linesStartingWith("show"), ElementsAre(c.show));
        EXPECT_TRUE(r.sched.windowShown());
    }
}

TEST(SchedulerWindow, TheFullScreenGuardAndTheProtection) {
    using Answer = SchedulerHost::PasswordAnswer;
    struct Case {
        const char* name;
        bool checkFullScreen;
        bool fullScreen;
        bool protection;
        bool allProtect;
        Answer answer;
        bool asked;
        bool shown;
    } cases[] = {
        {"full screen in front", true, true, false, false, Answer::Accepted, false, false},
        {"full screen not guarded", false, true, false, false, Answer::Accepted, false, true},
        {"password accepted", false, false, true, true, Answer::Accepted, true, true},
        {"password cancelled", false, false, true, true, Answer::Cancelled, true, false},
        {"password wrong", false, false, true, true, Answer::Wrong, true, false},
        {"only the list protected", false, false, true, false, Answer::Cancelled, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.settings.checkFullScreen = c.checkFullScreen;
        r.host.fullScreen = c.fullScreen;
        r.settings.protection = c.protection;
        r.settings.allProtect = c.allProtect;
        r.host.password = c.answer;
        r.sched.showReportWindow();
        EXPECT_EQ(r.linesStartingWith("password").size() == 1, c.asked);
        EXPECT_EQ(r.linesStartingWith("show").size() == 1, c.shown);
        EXPECT_EQ(r.sched.windowShown(), c.shown);
        // Once shown, showing again asks nothing.
        if (c.shown) {
            r.take();
            r.sched.showReportWindow();
            EXPECT_THAT(r.host.log, Not(Contains("password")));
        }
    }
}

TEST(SchedulerWindow, HidingMarksEveryMailAsSeen) {
    struct Case {
        const char* name;
        bool tray;
        bool alarmLooping;
        bool sleeping;
        Lines extra;  // lines of this case, in order
    } cases[] = {
        {"plain", true, false, false, {"tooltip Vivorizud", "hide"}},
        {"tray icon lost", false, false, false, {"tooltip Vivorizud", "addtray", "hide"}},
        {"alarm sound looping", true, true, false, {"tooltip Vivorizud", "hide", "stopsound"}},
        {"sleeping", true, false, true, {"tooltip Sleep", "icon Sleep", "hide"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const int home = r.add("Home");
        const int work = r.add("Work");
        r.settings.checkAtStart = false;
        r.startUp();
        if (c.sleeping)
            r.sched.toggleSleep();
        r.sched.showReportWindow();
        // Home gets mail after the window is shown, so hiding must clear it.
        r.account(home).newMailCount = 3;
        r.host.tray = c.tray;
        r.host.alarmLooping = c.alarmLooping;
        r.take();
        r.sched.hideReportWindow();
        // Each hide kills timer 2 first, then logs the case's own lines. After that every account
        // is reported hidden in order, with Home's tab cleared because it had mail.
        Lines expected{"kill 2"};
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        expected.insert(expected.end(), {"hidden 7", "tab 1 off", "hidden 8"});
        EXPECT_EQ(r.take(), expected);
        EXPECT_EQ(r.account(home).newMailCount, 0);
        EXPECT_EQ(r.account(work).newMailCount, 0);
        EXPECT_FALSE(r.sched.windowShown());
        // Already hidden: nothing to do.
        r.sched.hideReportWindow();
        EXPECT_THAT(r.take(), IsEmpty());
    }
}

// --- sleep, power, tray -----------------------------------------------------

TEST(SchedulerSleep, APassWhileSleepingStartsNoTimerAndWakingStartsThemAll) {
    Rig r;
    const int home = r.add("Home");
    const int work = r.add("Work");
    r.settings.checkAtStart = false;
    r.startUp();
    // Sleeping changes the icon, tooltip and title, then kills every account timer.
    r.sched.toggleSleep();
    EXPECT_THAT(r.take(),
                ElementsAre("icon Sleep", "tooltip Sleep", "title Vivorizud - Sleep", "kill 7", "kill 8"));
    // An hour passes without a single check.
    r.host.advance(3600000);
    EXPECT_THAT(r.take(), IsEmpty());

    r.sched.checkNow();
    r.host.pump();
    r.finish(home, 0);
    r.host.pump();
    r.finish(work, 0, false);
    // The failure is still told, in the sleeping state.
    EXPECT_THAT(r.host.log, Contains("tooltip Failed to check mailbox Work."));
    r.host.pump();
    EXPECT_THAT(r.host.log, Not(Contains(StartsWith("arm 7"))));
    EXPECT_THAT(r.host.log, Not(Contains(StartsWith("arm 8"))));
    // The pass ends with the title "Vivorizud - sleep" in lower case, unlike the title toggleSleep
    // sets.
    EXPECT_EQ(r.linesStartingWith("title").back(), "title Vivorizud - sleep");
    EXPECT_THAT(r.host.log, Contains("tooltip Sleep"));
    // Neither account is re-armed by the pass while sleeping.
    EXPECT_FALSE(r.host.armed(home));
    EXPECT_FALSE(r.host.armed(work));

    r.take();
    // Waking re-arms each account for a full interval.
    r.sched.toggleSleep();
    EXPECT_THAT(r.take(), ElementsAre("icon Normal", "tooltip Vivorizud", "title Vivorizud", "arm 7 600000",
                                      "arm 8 600000"));
    EXPECT_FALSE(r.sched.sleeping());
}

TEST(SchedulerSleep, PowerSuspendAndResume) {
    // Suspend kills timers 2 and 3, and also the account timer when awake. Resume re-arms the
    // account only when awake, and arms timer 3 for 72000000 ms (20 hours) only when syncClock is
    // set.
    struct Case {
        const char* name;
        bool sleeping;
        bool syncClock;
        Lines suspend;
        Lines resume;
    } cases[] = {
        {"awake", false, false, {"kill 2", "kill 3", "kill 7"}, {"arm 7 600000"}},
        {"awake, clock", false, true, {"kill 2", "kill 3", "kill 7"}, {"arm 3 72000000", "arm 7 600000"}},
        {"sleeping, clock", true, true, {"kill 2", "kill 3"}, {"arm 3 72000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.add("Home");
        r.settings.checkAtStart = false;
        r.settings.syncClock = c.syncClock;
        r.startUp();
        if (c.sleeping)
            r.sched.toggleSleep();
        r.take();
        r.sched.suspend();
        EXPECT_EQ(r.take(), c.suspend);
        // A thousand minutes pass with nothing firing.
        r.host.advance(1000 * 60000);
        EXPECT_THAT(r.take(), IsEmpty());
        r.sched.resume();
        EXPECT_EQ(r.take(), c.resume);
    }
}

TEST(SchedulerTray, ARecreatedTrayGetsTheNormalIconEvenWhileSleepingAndExitStopsTheTimers) {
    Rig r;
    r.sched.toggleSleep();
    r.take();
    // trayCreated sets the normal icon and the default tooltip even though sleep is on.
    r.sched.trayCreated();
    EXPECT_THAT(r.take(), ElementsAre("addtray", "icon Normal", "tooltip Vivorizud"));
    // There are no accounts here, so shutting down kills only timers 2, 3 and 4.
    r.sched.shutDown();
    EXPECT_THAT(r.take(), ElementsAre("kill 2", "kill 3", "kill 4"));
}

// --- failures and strays ----------------------------------------------------

TEST(SchedulerTimers, ATimerThatCannotBeArmedShowsItsMessage) {
    const std::string empty = "message Vivorizud | Timer resource is empty. | Error";
    const std::string account = "message Vivorizud | Failed to check Home. Timer resource is empty. | Error";
    struct Case {
        const char* name;
        int refused;
        std::function<void(Rig&)> run;
        std::string message;
    } cases[] = {
        {"start-up", timer_id::kStartup, [](Rig& r) { r.sched.start(false); }, empty},
        {"internet test", timer_id::kInternetTest,
         [](Rig& r) {
             r.sched.start(false);
             r.host.advance(10);
         },
         empty},
        {"clock", timer_id::kSyncClock,
         [](Rig& r) {
             r.settings.syncClock = true;
             r.sched.start(false);
         },
         empty},
        {"account timers", 7,
         [](Rig& r) {
             r.settings.checkAtStart = false;
             r.sched.start(false);
             r.host.advance(5010);
             r.sched.internetTestDone(true);
         },
         account},
        {"Check Mailbox", 7, [](Rig& r) { r.sched.checkAccountNow(7); }, account},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.add("Home");
        // With one timer id refused, each path must show its message exactly once and leave that
        // timer unarmed. The account message names Home.
        r.host.refusedTimers.insert(c.refused);
        c.run(r);
        EXPECT_THAT(r.linesStartingWith("message"), ElementsAre(c.message));
        EXPECT_FALSE(r.host.armed(c.refused));
    }
}

TEST(SchedulerTimers, StrayEventsChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(Scheduler&)> run;
        Lines lines;
    } cases[] = {
        {"timer of no account", [](Scheduler& s) { s.timerFired(42); }, {"kill 42"}},
        {"check report while idle", [](Scheduler& s) { s.checkCompleted(7, true); }, {}},
        {"operation report while idle", [](Scheduler& s) { s.operationCompleted(7); }, {}},
        {"internet answer nobody asked for", [](Scheduler& s) { s.internetTestDone(true); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.add("Home");
        r.settings.checkAtStart = false;
        r.startUp();
        c.run(r.sched);
        // Pumping checks that no check-all step was posted.
        r.host.pump();
        EXPECT_EQ(r.take(), c.lines);
        EXPECT_FALSE(r.sched.busy());
    }
}

}  // namespace
}  // namespace viv
