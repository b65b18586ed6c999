/*
 * Implements the scheduler's host by forwarding each request to the TrayProgram it is bound to:
 * its timers, tray icon, window, worker, sound, message sink and commands. Work that must not run
 * inside the scheduler's own call is queued on the program's event loop. The connection rules
 * decide after a notification or a hidden window whether an account's idle connection is closed.
 */
#include "murex/lib/QtSchedulerHost.h"

#include "murex/lib/InternetTest.h"
#include "murex/lib/TrayProgram.h"
#include "qtsupport/QtText.h"

namespace viv::murex {

using gui::qs;

namespace {

// Icons map one to one onto message kinds; None and any value outside the enumeration give
// MessageKind::None.
gui::MessageKind kindOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return gui::MessageKind::Information;
        case MessageIcon::Warning:
            return gui::MessageKind::Warning;
        case MessageIcon::Error:
            return gui::MessageKind::Error;
        case MessageIcon::None:
            break;
    }
    return gui::MessageKind::None;
}

}  // namespace

bool QtSchedulerHost::armTimer(int id, int64_t periodMs) {
    return p_.timers_.arm(id, periodMs);
}

void QtSchedulerHost::killTimer(int id) {
    p_.timers_.kill(id);
}

void QtSchedulerHost::postCheckNext() {
    TrayProgram& p = p_;
    // A queued call runs onCheckNext from the event loop after the current scheduler call returns,
    // never inside it; with the program as context it is dropped if the program is gone.
    QMetaObject::invokeMethod(
        &p, [&p] { p.scheduler_.onCheckNext(); }, Qt::QueuedConnection);
}

void QtSchedulerHost::setTrayIcon(TrayIconState icon) {
    p_.tray_.setState(icon);
    p_.refreshMenu();
}

void QtSchedulerHost::setTooltip(const std::string& text) {
    p_.tray_.setTooltip(text);
}

void QtSchedulerHost::setTitle(const std::string& text) {
    p_.window_.setWindowTitle(qs(text));
}

void QtSchedulerHost::setPageNewMailImage(int pageIndex, bool on) {
    p_.window_.setNewMailImage(pageIndex, on);
}

void QtSchedulerHost::setWaitCursor(bool on) {
    if (on)
        p_.window_.setCursor(Qt::WaitCursor);
    else
        p_.window_.unsetCursor();
    p_.refreshMenu();
}

void QtSchedulerHost::startWorker(int timerId, WorkerOperation op) {
    p_.startJob(timerId, op);
}

void QtSchedulerHost::startInternetTest() {
    TrayProgram& p = p_;
    // The test's result goes back to the scheduler through internetTestDone.
    murex::startInternetTest(&p, [&p](bool ok) { p.scheduler_.internetTestDone(ok); });
}

void QtSchedulerHost::syncClockNow() {
    p_.syncClock(false);
}

void QtSchedulerHost::playNewMailSound() {
    if (!p_.options_.useSound)
        return;
    // Read each time: the user may have changed it. A sound that cannot be
    // played fails silently here.
    std::string sound = CheckerSettings::soundPath(p_.settingsNow(), p_.folder_);
    (void)p_.sound_.play(qs(sound));
}

// Webmail accounts are skipped because their checks keep nothing open.
void QtSchedulerHost::afterNotification(int timerId) {
    MailAccount* a = p_.account(timerId);
    // A webmail check keeps nothing open.
    if (!a || a->kind == AccountKind::Webmail)
        return;
    // The connection stays only while the user can act on the list: the report window is shown, or
    // showWindow is on and there is new mail. With the window hidden, showWindow on and no new
    // mail, it is closed.
    bool userCanAct = p_.reportWindowShown() || (p_.options_.showWindow && a->newMailCount > 0);
    if (!userCanAct)
        p_.worker_.closeConnection(timerId);
}

void QtSchedulerHost::afterWindowHidden(int timerId) {
    MailAccount* a = p_.account(timerId);
    // A busy account's connection is left open while its job runs; it is closed only once the
    // account is idle.
    if (a && a->kind != AccountKind::Webmail && !a->busy)
        p_.worker_.closeConnection(timerId);
}

bool QtSchedulerHost::balloonsAvailable() const {
    return p_.balloonsAvailable();
}

void QtSchedulerHost::showBalloon(const std::string& text, const std::string& title, MessageIcon icon,
                                  int seconds) {
    p_.messages_->showBalloon(qs(text), qs(title), kindOf(icon), seconds);
}

void QtSchedulerHost::showMessage(const std::string& text, const std::string& title, MessageIcon icon) {
    p_.messages_->showMessage(qs(text), qs(title), kindOf(icon));
}

bool QtSchedulerHost::isWindowVisible() const {
    return p_.window_.isVisible();
}

void QtSchedulerHost::showWindow(int pageIndex, bool takeFocus, bool topMost) {
    p_.showWindowNow(pageIndex, takeFocus, topMost);
}

void QtSchedulerHost::hideWindow() {
    p_.hideWindowNow();
}

bool QtSchedulerHost::trayAdded() const {
    return p_.tray_.added();
}

bool QtSchedulerHost::addTrayIcon() {
    return p_.tray_.add();
}

bool QtSchedulerHost::fullScreenAppActive() const {
    return p_.fullScreen_.fullScreenAppActive();
}

SchedulerHost::PasswordAnswer QtSchedulerHost::askProtectionPassword() {
    // The tray is told a modal dialog is open for exactly the span of the password question.
    p_.tray_.setModalOpen(true);
    PasswordAnswer answer = p_.commands_.askProtectionPassword();
    p_.tray_.setModalOpen(false);
    return answer;
}

bool QtSchedulerHost::alarmSoundLooping() const {
    return p_.sound_.looping();
}

void QtSchedulerHost::stopAlarmSound() {
    p_.sound_.stop();
}

}  // namespace viv::murex
