#pragma once
// When each account is checked, and what the program shows while and after
// it runs: the timer table, check-all passes, retries while the worker is
// busy, sleep, power events, the start-up steps, the check-completed rules
// and the showing and hiding of the report window. GUI-free: it acts only
// through a SchedulerHost (the tray program's windows and timers, or a fake
// that records every call in tests). Runs on the user-interface thread
// alone; the worker never sees it.
#include <cstdint>
#include <string>

#include "checker/AccountList.h"
#include "checker/CheckerSettings.h"

namespace viv {

// Ids of the program's own timers; account timers start at
// AccountList::kFirstTimerId (7).
namespace timer_id {
constexpr int kStartup = 0;       // 10 ms after the window exists
constexpr int kInternetTest = 1;  // the internet test, then the first scheduling
constexpr int kBlink = 2;         // repeating: alternate the new-mail and normal icons
constexpr int kSyncClock = 3;     // repeating: clock synchronisation
constexpr int kAlarm = 4;         // the alarm minute
constexpr int kSound = 6;         // one-shot: the new-mail sound
}  // namespace timer_id

enum class TrayIconState { Normal, Checking, NewMail, Sleep, Alarm };
enum class MessageIcon { None, Information, Warning, Error };

// The mail operations the worker runs; the numbers are the operation codes.
enum class WorkerOperation : int { Check = 1, View = 2, Delete = 3, SaveToInbox = 4 };

// What the scheduler asks of the windows. Every call comes on the
// user-interface thread.
class SchedulerHost {
  public:
    virtual ~SchedulerHost() = default;

    // Starts (or restarts) timer `id` with `periodMs`; false when it could
    // not be created. Timers other than kBlink and kSyncClock are one-shot:
    // the scheduler re-arms them where it wants them again.
    virtual bool armTimer(int id, int64_t periodMs) = 0;
    virtual void killTimer(int id) = 0;
    // Queues onCheckNext() behind the events already waiting (never calls it
    // from inside this call).
    virtual void postCheckNext() = 0;

    virtual void setTrayIcon(TrayIconState icon) = 0;
    virtual void setTooltip(const std::string& text) = 0;  // the host cuts it to its limit
    virtual void setTitle(const std::string& text) = 0;
    virtual void setPageNewMailImage(int pageIndex, bool on) = 0;
    virtual void setWaitCursor(bool on) = 0;

    // Hands the operation of the account with `timerId` to the worker. The
    // host copies what the job needs (the account's settings, the page's
    // rows or the selection) and, when the job ends, calls
    // Scheduler::checkCompleted (checks) or Scheduler::operationCompleted.
    virtual void startWorker(int timerId, WorkerOperation op) = 0;
    // Resolves the fixed host name on a helper thread; the answer comes back
    // through Scheduler::internetTestDone. Never blocks.
    virtual void startInternetTest() = 0;
    virtual void syncClockNow() = 0;
    virtual void playNewMailSound() = 0;
    // The account's after-notification step: closes its connection unless
    // the user can still act on its listed mails (the report window is up,
    // or SHOWWND is on and it has new mail).
    virtual void afterNotification(int timerId) = 0;
    // The account's on-window-hidden step: closes an idle connection.
    virtual void afterWindowHidden(int timerId) = 0;

    virtual bool balloonsAvailable() const = 0;
    virtual void showBalloon(const std::string& text, const std::string& title, MessageIcon icon,
                             int seconds) = 0;
    // The message routine: a balloon for 30 s when balloons are available,
    // else a message box.
    virtual void showMessage(const std::string& text, const std::string& title, MessageIcon icon) = 0;

    // The report window. isWindowVisible: it is on the screen (also
    // minimised). showWindow: bring it up on `pageIndex` (-1: the page it
    // had); takeFocus false shows it behind the active window without
    // activating it; topMost keeps it above other windows.
    virtual bool isWindowVisible() const = 0;
    virtual void showWindow(int pageIndex, bool takeFocus, bool topMost) = 0;
    // Hides the window when the tray icon is present, minimises it when not.
    virtual void hideWindow() = 0;
    // Whether the tray icon is in the tray; addTrayIcon tries again and
    // returns the answer.
    virtual bool trayAdded() const = 0;
    virtual bool addTrayIcon() = 0;
    // A full-screen program is in front.
    virtual bool fullScreenAppActive() const = 0;
    // Asks for the protection password. Returns Accepted, Cancelled or Wrong
    // (the host has shown "Incorrect password." then).
    enum class PasswordAnswer { Accepted, Cancelled, Wrong };
    virtual PasswordAnswer askProtectionPassword() = 0;
    // An alarm sound that repeats: stop every sound the program plays.
    virtual bool alarmSoundLooping() const = 0;
    virtual void stopAlarmSound() = 0;
};

class Scheduler {
  public:
    static constexpr const char* kTitle = "Vivorizud";

    // The accounts and settings are the user-interface thread's and outlive
    // the scheduler.
    Scheduler(SchedulerHost& host, AccountList& accounts, const CheckerSettings& settings);

    // Window creation is done: arms the clock timer when SYNCCLOCK is on and
    // the start-up timer (10 ms). startedAtLogon: the command line was
    // exactly "/winstartup" (the internet test then waits 20 s).
    void start(bool startedAtLogon);

    // A timer of the host fired. The alarm minute (kAlarm) belongs to the
    // alarms and is left to them.
    void timerFired(int id);
    // The queued check-all step.
    void onCheckNext();
    // The internet test's answer.
    void internetTestDone(bool ok);

    // "Check &Now": a check-all pass asked for by the user. Nothing while busy
    // or while a pass is already running or queued.
    void checkNow();
    // "Check Mailbox" on a page: the account is checked through its timer,
    // 1 ms from now. Nothing while busy.
    void checkAccountNow(int timerId);
    // View, Delete and Save to Inbox: false (nothing started) while busy,
    // for an unknown account or for WorkerOperation::Check (checks go
    // through the account's timer); else the global and the account's busy
    // flags are set together and the worker gets the job.
    bool startOperation(int timerId, WorkerOperation op);

    // A check handed to the worker has ended and its outcome has been
    // applied to the account (newMailCount, page). ok: it succeeded.
    // timerId 0: the job had no account. Re-arms the account's timer (not
    // while sleeping), then runs the check-completed rules. A report that
    // does not match the running check is ignored.
    void checkCompleted(int timerId, bool ok);
    // A view, delete or save has ended and its after-step has run: clears
    // the busy flags (and lets a pass that waited for the worker go on). A
    // report that does not match the running operation is ignored. Failures
    // are reported by the caller through reportOperationFailure.
    void operationCompleted(int timerId);
    // "Failed to view mails." / "Failed to delete mail." titled "Error".
    void reportOperationFailure(WorkerOperation op);

    // "Slee&p" / "&Resume".
    void toggleSleep();
    // Power events.
    void suspend();
    void resume();

    // showReportWindow: new mail, a manual pass, "Show &Window" (userAsked:
    // the window takes the focus whatever RestoreFocus says, and counts as
    // hidden when it is not visible) and the tray double-click. Honours the
    // full-screen guard and the protection.
    void showReportWindow(bool userAsked = false);
    // hideReportWindow: OK, Enter, Escape, a close request, start-up, the
    // tray action that starts the mail program, "Top most" changed.
    void hideReportWindow();
    // The tray was (re)created: add the icon with the normal icon and the
    // program's tooltip.
    void trayCreated();
    // Exit: stops the timers the scheduler owns (blink, clock, alarm).
    void shutDown();

    // Read by the windows (menu greying, page commands).
    bool busy() const { return busy_; }
    bool sleeping() const { return sleeping_; }
    bool windowShown() const { return windowShown_; }
    bool newMailPending() const { return newMailPending_; }
    bool internetConfirmed() const { return internetConfirmed_; }
    // From the moment a pass is queued until it has ended.
    bool passRunning() const { return passRunning_; }
    int passPosition() const { return passPosition_; }
    int pageToShow() const { return pageToShow_; }
    // The timer id of the account the worker runs for; 0 when idle.
    int currentTimerId() const { return currentTimerId_; }

  private:
    // (state and helpers are the implementation's)
    void onStartupTimer();
    void announceNewMail(const MailAccount& account, int count);
    void onInternetTestTimer();
    void beginScheduling();
    void onAccountTimer(int id);
    void onBlinkTimer();
    bool armOrComplain(int id, int64_t periodMs);
    int64_t syncPeriodMs() const;

    MailAccount* accountByTimer(int timerId);
    bool rearmAccountTimer(MailAccount& account);
    void complainAccountTimer(const MailAccount& account);
    void setAllAccountTimers(bool on);

    void beginCheck(MailAccount& account, bool fromPass);
    // Clears both busy flags; continues a pass whose check this was or that
    // waited for the worker.
    void releaseWorker();
    void postPass(bool manual);
    void endPass();

    void setIcon(TrayIconState icon);
    TrayIconState restingIcon() const;
    void checkingStatus(const std::string& text);
    void resultStatus(const std::string& text);
    void startBlinking();
    void killBlink();
    void stopBlinking();

    SchedulerHost& host_;
    AccountList& accounts_;
    const CheckerSettings& settings_;

    bool busy_ = false;
    int currentTimerId_ = 0;
    WorkerOperation operation_ = WorkerOperation::Check;
    int passPosition_ = 0;
    bool passRunning_ = false;
    bool manualCheck_ = false;
    bool newMailPending_ = false;
    bool soundPending_ = false;
    bool windowShown_ = false;
    int pageToShow_ = -1;
    bool internetConfirmed_ = false;
    bool startedAtLogon_ = false;
    bool sleeping_ = false;

    std::string currentName_;     // the running job's account, for its result text
    bool checkFromPass_ = false;  // the running check was started by the pass
    bool passWaiting_ = false;    // the pass found the worker busy
    bool internetTestRunning_ = false;
    bool blinking_ = false;
    TrayIconState icon_ = TrayIconState::Normal;  // last icon set
};

}  // namespace viv
