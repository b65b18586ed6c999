#pragma once
// The scheduler's host on Qt: timers from the timer table, the tray icon and
// its tooltip, the report window, the worker, the internet test on a helper
// thread, the sound, the full-screen guard and the protection prompt. Every
// call comes on the user-interface thread.
#include "checker/Scheduler.h"

namespace viv::murex {

class TrayProgram;

class QtSchedulerHost : public SchedulerHost {
  public:
    explicit QtSchedulerHost(TrayProgram& program) : p_(program) {}

    bool armTimer(int id, int64_t periodMs) override;
    void killTimer(int id) override;
    void postCheckNext() override;

    void setTrayIcon(TrayIconState icon) override;
    void setTooltip(const std::string& text) override;
    void setTitle(const std::string& text) override;
    void setPageNewMailImage(int pageIndex, bool on) override;
    void setWaitCursor(bool on) override;

    void startWorker(int timerId, WorkerOperation op) override;
    void startInternetTest() override;
    void syncClockNow() override;
    void playNewMailSound() override;
    void afterNotification(int timerId) override;
    void afterWindowHidden(int timerId) override;

    bool balloonsAvailable() const override;
    void showBalloon(const std::string& text, const std::string& title, MessageIcon icon,
                     int seconds) override;
    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override;

    bool isWindowVisible() const override;
    void showWindow(int pageIndex, bool takeFocus, bool topMost) override;
    void hideWindow() override;
    bool trayAdded() const override;
    bool addTrayIcon() override;
    bool fullScreenAppActive() const override;
    PasswordAnswer askProtectionPassword() override;
    bool alarmSoundLooping() const override;
    void stopAlarmSound() override;

  private:
    TrayProgram& p_;
};

}  // namespace viv::murex
