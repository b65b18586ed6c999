#include "checker/Scheduler.h"

#include "base/Strings.h"

namespace viv {

namespace {

constexpr int64_t kStartupDelayMs = 10;
constexpr int64_t kInternetTestDelayMs = 5000;
constexpr int64_t kInternetTestDelayAtLogonMs = 20000;
constexpr int64_t kInternetRetryMs = 5000;
constexpr int64_t kBlinkMs = 500;
constexpr int64_t kSoundDelayMs = 1000;
constexpr int64_t kBusyRetryMs = 1000;
constexpr int64_t kCheckAccountNowMs = 1;
constexpr int kBalloonSeconds = 30;

constexpr const char* kTimerResourceEmpty = "Timer resource is empty.";

}  // namespace

Scheduler::Scheduler(SchedulerHost& host, AccountList& accounts, const CheckerSettings& settings)
    : host_(host), accounts_(accounts), settings_(settings) {}

// --- start-up -------------------------------------------------------------

void Scheduler::start(bool startedAtLogon) {
    startedAtLogon_ = startedAtLogon;
    internetConfirmed_ = settings_.noInternetCheck;
    windowShown_ = false;
    manualCheck_ = false;
    if (settings_.syncClock)
        armOrComplain(timer_id::kSyncClock, syncPeriodMs());
    armOrComplain(timer_id::kStartup, kStartupDelayMs);
}

void Scheduler::onStartupTimer() {
    passPosition_ = 0;
    // The window exists but has never been hidden through the rules that
    // reset the new-mail marks and the tray; pretend it is up so that hiding
    // runs them all.
    windowShown_ = true;
    hideReportWindow();
    armOrComplain(timer_id::kInternetTest,
                  startedAtLogon_ ? kInternetTestDelayAtLogonMs : kInternetTestDelayMs);
}

void Scheduler::onInternetTestTimer() {
    if (internetConfirmed_) {
        // Without a test there is nothing to announce, and the tooltip would
        // keep saying so until the first check.
        beginScheduling();
        return;
    }
    host_.setTooltip("Checking internet connection...");
    internetTestRunning_ = true;
    host_.startInternetTest();
}

void Scheduler::internetTestDone(bool ok) {
    // Only the test this scheduler started counts; a late second answer
    // must not schedule everything twice.
    if (!internetTestRunning_)
        return;
    internetTestRunning_ = false;
    if (!ok) {
        armOrComplain(timer_id::kInternetTest, kInternetRetryMs);
        return;
    }
    internetConfirmed_ = true;
    host_.setTooltip(kTitle);
    beginScheduling();
}

void Scheduler::beginScheduling() {
    if (settings_.syncClock)
        host_.syncClockNow();
    if (settings_.checkAtStart)
        postPass(false);
    else
        setAllAccountTimers(true);
}

// --- timers ---------------------------------------------------------------

void Scheduler::timerFired(int id) {
    switch (id) {
        case timer_id::kStartup:
            host_.killTimer(id);
            onStartupTimer();
            return;
        case timer_id::kInternetTest:
            host_.killTimer(id);
            onInternetTestTimer();
            return;
        case timer_id::kBlink:
            onBlinkTimer();
            return;
        case timer_id::kSyncClock:
            host_.syncClockNow();
            return;
        case timer_id::kSound:
            host_.killTimer(id);
            soundPending_ = false;
            host_.playNewMailSound();
            return;
        default:
            break;
    }
    // The alarm minute and the ids between belong to the alarms.
    if (id >= AccountList::kFirstTimerId)
        onAccountTimer(id);
}

void Scheduler::onAccountTimer(int id) {
    host_.killTimer(id);
    MailAccount* account = accountByTimer(id);
    if (account == nullptr)
        return;
    if (busy_) {
        // The worker runs one job at a time; try again shortly rather than
        // queue, so the check runs as soon as the worker is free.
        if (!host_.armTimer(id, kBusyRetryMs))
            complainAccountTimer(*account);
        return;
    }
    beginCheck(*account, false);
}

void Scheduler::onBlinkTimer() {
    if (!blinking_) {
        host_.killTimer(timer_id::kBlink);
        return;
    }
    setIcon(icon_ == TrayIconState::NewMail ? TrayIconState::Normal : TrayIconState::NewMail);
}

bool Scheduler::armOrComplain(int id, int64_t periodMs) {
    if (host_.armTimer(id, periodMs))
        return true;
    host_.showMessage(kTimerResourceEmpty, kTitle, MessageIcon::Error);
    return false;
}

int64_t Scheduler::syncPeriodMs() const {
    return static_cast<int64_t>(settings_.syncMinutes) * 60000;
}

// --- account timers -------------------------------------------------------

MailAccount* Scheduler::accountByTimer(int timerId) {
    if (timerId == 0)
        return nullptr;
    for (size_t i = 0; i < accounts_.size(); ++i)
        if (accounts_.at(i).timerId == timerId)
            return &accounts_.at(i);
    return nullptr;
}

bool Scheduler::rearmAccountTimer(MailAccount& account) {
    if (!account.checkEnabled) {
        // A timer left from before the account was switched off must not
        // check it.
        host_.killTimer(account.timerId);
        return false;
    }
    if (host_.armTimer(account.timerId, account.timerPeriodMs()))
        return true;
    complainAccountTimer(account);
    return false;
}

void Scheduler::complainAccountTimer(const MailAccount& account) {
    host_.showMessage(format("Failed to check %s. Timer resource is empty.", account.name.c_str()), kTitle,
                      MessageIcon::Error);
}

void Scheduler::setAllAccountTimers(bool on) {
    for (size_t i = 0; i < accounts_.size(); ++i) {
        MailAccount& account = accounts_.at(i);
        if (on && !sleeping_)
            rearmAccountTimer(account);
        else
            host_.killTimer(account.timerId);
    }
}

// --- the worker hand-over -------------------------------------------------

void Scheduler::beginCheck(MailAccount& account, bool fromPass) {
    busy_ = true;
    account.busy = true;
    currentTimerId_ = account.timerId;
    currentName_ = account.name;
    operation_ = WorkerOperation::Check;
    checkFromPass_ = fromPass;
    checkingStatus(format("Checking mailbox %s.", account.name.c_str()));
    // The pending sound waits until this check has told whether there is
    // more to announce.
    if (!fromPass && soundPending_)
        host_.killTimer(timer_id::kSound);
    host_.setWaitCursor(true);
    host_.startWorker(account.timerId, WorkerOperation::Check);
}

void Scheduler::releaseWorker() {
    const bool continuePass = checkFromPass_ || passWaiting_;
    busy_ = false;
    if (MailAccount* account = accountByTimer(currentTimerId_))
        account->busy = false;
    currentTimerId_ = 0;
    currentName_.clear();
    checkFromPass_ = false;
    passWaiting_ = false;
    host_.setWaitCursor(false);
    if (continuePass)
        host_.postCheckNext();
}

bool Scheduler::startOperation(int timerId, WorkerOperation op) {
    // A check goes through the account's timer so that its status texts and
    // notification rules run; this entry point is for the page commands.
    if (busy_ || op == WorkerOperation::Check)
        return false;
    MailAccount* account = accountByTimer(timerId);
    if (account == nullptr)
        return false;
    busy_ = true;
    account->busy = true;
    currentTimerId_ = timerId;
    currentName_ = account->name;
    operation_ = op;
    checkFromPass_ = false;
    host_.setWaitCursor(true);
    host_.startWorker(timerId, op);
    return true;
}

void Scheduler::operationCompleted(int timerId) {
    // A report for a job that is not the running one must not free the
    // worker under it.
    if (!busy_ || operation_ == WorkerOperation::Check || timerId != currentTimerId_)
        return;
    releaseWorker();
}

void Scheduler::reportOperationFailure(WorkerOperation op) {
    if (op == WorkerOperation::View)
        host_.showMessage("Failed to view mails.", "Error", MessageIcon::Error);
    else if (op == WorkerOperation::Delete)
        host_.showMessage("Failed to delete mail.", "Error", MessageIcon::Error);
}

// --- user commands --------------------------------------------------------

void Scheduler::checkNow() {
    // A second pass started while one runs would leave two check-all steps
    // circulating, and the passes would never end.
    if (busy_ || passRunning_)
        return;
    postPass(true);
}

void Scheduler::checkAccountNow(int timerId) {
    if (busy_)
        return;
    MailAccount* account = accountByTimer(timerId);
    if (account == nullptr)
        return;
    host_.killTimer(timerId);
    if (!host_.armTimer(timerId, kCheckAccountNowMs))
        complainAccountTimer(*account);
}

// --- check-all pass -------------------------------------------------------

void Scheduler::postPass(bool manual) {
    passPosition_ = 0;
    manualCheck_ = manual;
    // Counts as running from now on, so that a check finishing before the
    // step arrives neither takes the manual flag nor starts a second pass.
    passRunning_ = true;
    host_.postCheckNext();
}

void Scheduler::onCheckNext() {
    killBlink();
    passRunning_ = true;
    while (static_cast<size_t>(passPosition_) < accounts_.size()) {
        MailAccount& account = accounts_.at(static_cast<size_t>(passPosition_));
        if (!account.checkEnabled) {
            ++passPosition_;
            continue;
        }
        if (busy_) {
            // Resumed when the worker is released, instead of posting the
            // step again and again until then.
            passWaiting_ = true;
            return;
        }
        ++passPosition_;
        beginCheck(account, true);
        return;
    }
    endPass();
}

void Scheduler::endPass() {
    passPosition_ = 0;
    resultStatus("All mailbox checked.");
    if (!sleeping_) {
        host_.setTitle(kTitle);
        setAllAccountTimers(true);
    } else {
        host_.setTooltip("Sleep");
        setIcon(TrayIconState::Sleep);
        host_.setTitle(format("%s - sleep", kTitle));
    }
    // One sound for the whole pass.
    if (newMailPending_)
        host_.armTimer(timer_id::kSound, kSoundDelayMs);
    if (!manualCheck_) {
        if (!settings_.showWindow) {
            if (newMailPending_ && !windowShown_)
                startBlinking();
        } else if (newMailPending_) {
            showReportWindow();
        }
    } else {
        if (newMailPending_ || !host_.balloonsAvailable())
            showReportWindow();
        else
            host_.showBalloon("No new mails.", "Checked all selected mailbox", MessageIcon::Information,
                              kBalloonSeconds);
        manualCheck_ = false;
    }
    passRunning_ = false;
}

// --- check completed ------------------------------------------------------

void Scheduler::checkCompleted(int timerId, bool ok) {
    if (!busy_ || operation_ != WorkerOperation::Check)
        return;
    if (timerId != 0 && timerId != currentTimerId_)
        return;
    MailAccount* account = accountByTimer(timerId);
    const bool fromPass = checkFromPass_;

    if (account != nullptr && !sleeping_)
        rearmAccountTimer(*account);

    if (sleeping_) {
        host_.setTitle(format("%s - sleep", kTitle));
        setIcon(TrayIconState::Sleep);
    } else {
        host_.setTitle(kTitle);
        if (ok)
            setIcon(TrayIconState::Normal);
    }
    // Also while sleeping: otherwise the tooltip would keep saying the
    // account is being checked.
    if (!ok)
        resultStatus(format("Failed to check mailbox %s.", currentName_.c_str()));

    if (account == nullptr) {
        // The pass still goes on with its next account.
        releaseWorker();
        return;
    }

    const int n = account->newMailCount;
    if (n >= 1) {
        pageToShow_ = account->pageIndex;
        // A pass plays its sound once, when it ends.
        if (!fromPass && host_.armTimer(timer_id::kSound, kSoundDelayMs))
            soundPending_ = true;
    } else if (soundPending_) {
        host_.armTimer(timer_id::kSound, kSoundDelayMs);
    }
    host_.setPageNewMailImage(account->pageIndex, n >= 1);
    if (n >= 1)
        announceNewMail(*account, n);

    if (fromPass) {
        if (n >= 1)
            newMailPending_ = true;
        releaseWorker();
        host_.afterNotification(timerId);
        return;
    }

    // A single check. The manual flag belongs to the pass the user asked
    // for, so a check outside that pass never consumes it.
    if (n == 0) {
        if (ok)
            resultStatus(format("No new mail in %s.", account->name.c_str()));
    } else {
        if (!settings_.showWindow)
            newMailPending_ = true;
        resultStatus(format("%s has %d new mails.", account->name.c_str(), n));
        if (settings_.showWindow)
            showReportWindow();
    }
    host_.afterNotification(timerId);
    releaseWorker();
}

// The desktop's notification names the account and the count, so a user
// who keeps the report window hidden still learns of new mail when it comes.
// Not while the window is up: the user is looking at the list already.
void Scheduler::announceNewMail(const MailAccount& account, int count) {
    if (windowShown_ || !host_.balloonsAvailable())
        return;
    host_.showBalloon(format("%s has %d new mails.", account.name.c_str(), count), kTitle,
                      MessageIcon::Information, kBalloonSeconds);
}

// --- status texts and icons -----------------------------------------------

void Scheduler::setIcon(TrayIconState icon) {
    icon_ = icon;
    host_.setTrayIcon(icon);
}

TrayIconState Scheduler::restingIcon() const {
    return sleeping_ ? TrayIconState::Sleep : TrayIconState::Normal;
}

void Scheduler::checkingStatus(const std::string& text) {
    killBlink();
    host_.setTooltip(text);
    setIcon(TrayIconState::Checking);
    host_.setTitle(format("%s - %s", kTitle, text.c_str()));
}

void Scheduler::resultStatus(const std::string& text) {
    host_.setTooltip(text);
    if (!settings_.showWindow && newMailPending_ && !windowShown_)
        startBlinking();
    else
        setIcon(restingIcon());
}

void Scheduler::startBlinking() {
    if (blinking_)
        return;
    blinking_ = host_.armTimer(timer_id::kBlink, kBlinkMs);
}

void Scheduler::killBlink() {
    host_.killTimer(timer_id::kBlink);
    blinking_ = false;
}

void Scheduler::stopBlinking() {
    const bool wasBlinking = blinking_;
    killBlink();
    // The blink may have stopped on either icon.
    if (wasBlinking)
        setIcon(restingIcon());
}

// --- sleep and power ------------------------------------------------------

void Scheduler::toggleSleep() {
    sleeping_ = !sleeping_;
    if (sleeping_) {
        setIcon(TrayIconState::Sleep);
        host_.setTooltip("Sleep");
        host_.setTitle(format("%s - Sleep", kTitle));
        setAllAccountTimers(false);
    } else {
        setIcon(TrayIconState::Normal);
        host_.setTooltip(kTitle);
        host_.setTitle(kTitle);
        setAllAccountTimers(true);
    }
}

void Scheduler::suspend() {
    killBlink();
    host_.killTimer(timer_id::kSyncClock);
    if (!sleeping_)
        setAllAccountTimers(false);
}

void Scheduler::resume() {
    if (settings_.syncClock)
        armOrComplain(timer_id::kSyncClock, syncPeriodMs());
    if (!sleeping_)
        setAllAccountTimers(true);
}

// --- the report window ----------------------------------------------------

void Scheduler::showReportWindow(bool userAsked) {
    // The user may have closed the window some other way; it then opens as
    // from hidden, on the page with the news.
    if (userAsked && !host_.isWindowVisible())
        windowShown_ = false;
    if (settings_.checkFullScreen && host_.fullScreenAppActive())
        return;
    if (!windowShown_ && settings_.protection && settings_.allProtect &&
        host_.askProtectionPassword() != SchedulerHost::PasswordAnswer::Accepted)
        return;
    stopBlinking();
    newMailPending_ = false;
    const bool keepFocus = settings_.restoreFocus && !userAsked;
    if (!windowShown_) {
        const int page = pageToShow_;
        pageToShow_ = -1;
        host_.showWindow(page, !keepFocus, settings_.alwaysOnTop);
    } else if (!keepFocus) {
        host_.showWindow(-1, true, settings_.alwaysOnTop);
    }
    windowShown_ = true;
}

void Scheduler::hideReportWindow() {
    if (!windowShown_ && !host_.isWindowVisible())
        return;
    newMailPending_ = false;
    // Hiding marks the mail as seen, so nothing is left to blink for.
    stopBlinking();
    if (internetConfirmed_) {
        if (sleeping_) {
            host_.setTooltip("Sleep");
            setIcon(TrayIconState::Sleep);
        } else {
            host_.setTooltip(kTitle);
        }
    }
    if (!host_.trayAdded())
        host_.addTrayIcon();
    host_.hideWindow();
    windowShown_ = false;
    if (host_.alarmSoundLooping())
        host_.stopAlarmSound();
    for (size_t i = 0; i < accounts_.size(); ++i) {
        MailAccount& account = accounts_.at(i);
        host_.afterWindowHidden(account.timerId);
        if (account.newMailCount > 0) {
            account.newMailCount = 0;
            host_.setPageNewMailImage(account.pageIndex, false);
        }
    }
}

void Scheduler::trayCreated() {
    host_.addTrayIcon();
    setIcon(TrayIconState::Normal);
    host_.setTooltip(kTitle);
}

void Scheduler::shutDown() {
    killBlink();
    host_.killTimer(timer_id::kSyncClock);
    host_.killTimer(timer_id::kAlarm);
}

}  // namespace viv
