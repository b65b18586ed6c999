#pragma once
// The tray program put together: settings and accounts, the report window and
// its pages, the tray icon, the timers, the worker, the scheduler and the
// commands of the tray menu. One instance, on the user-interface thread.
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "alarms/AlarmList.h"
#include "checker/AccountList.h"
#include "checker/CheckerSettings.h"
#include "checker/MailCheck.h"
#include "checker/Scheduler.h"
#include "murex/lib/FullScreenGuard.h"
#include "murex/lib/PageCommandHost.h"
#include "murex/lib/PageCommands.h"
#include "murex/lib/QtSchedulerHost.h"
#include "murex/lib/TrayIcon.h"
#include "murex/lib/TrayWindow.h"
#include "murex/lib/WorkerBridge.h"
#include "platform/ProfileFile.h"
#include "qtsupport/MessageRoutine.h"
#include "qtsupport/SoundPlayer.h"
#include "qtsupport/TimerTable.h"

namespace viv::murex {

class PowerEvents;

struct TrayProgramSetup {
    std::string folder;           // data files (murex.ini, uidl.ini, rule/, downloads)
    std::string composerProgram;  // the "skyquill" to start
    bool startedAtLogon = false;  // the command line was exactly "/winstartup"
    // Where messages go; null: the message routine (balloon or box).
    gui::MessageSink* messages = nullptr;
    // What the worker runs; null: the core's checks and mail actions.
    std::unique_ptr<WorkerOperations> operations;
    // Listen to suspend and resume on the system bus.
    bool powerEvents = true;
};

class TrayProgram : public QObject, public PageCommandHost {
    Q_OBJECT
  public:
    static constexpr int kTrayPollMs = 2000;
    static constexpr const char* kNotAvailable = "Not available yet.";

    explicit TrayProgram(TrayProgramSetup setup, QObject* parent = nullptr);
    ~TrayProgram() override;

    // Window creation is done: the scheduler starts (start-up timer, clock timer).
    void start();
    // Exit: the scheduler's timers stop, the window place and column widths
    // are saved, the worker is stopped (waiting at most 5 s) and the icon
    // leaves the tray. False when the worker did not end: the caller must end
    // the process at once. Runs once; later calls return true.
    bool shutDown();

    TrayWindow& window() { return window_; }
    TrayIcon& tray() { return tray_; }
    Scheduler& scheduler() { return scheduler_; }
    AccountList& accounts() { return accounts_; }
    PageCommands& commands() { return commands_; }
    gui::TimerTable& timers() { return timers_; }
    gui::SoundPlayer& sound() { return sound_; }
    WorkerBridge& worker() { return worker_; }
    CheckerSettings& mutableOptions() { return options_; }

    // The tray menu's commands and the icon's double click.
    void runTrayCommand(TrayCommand command);
    void trayDoubleClicked();
    // Greys and renames the tray menu's items for the state now.
    void refreshMenu();

    // A worker's result, applied on this thread (tests hand canned ones).
    void applyWorkerResult(const WorkerResult& result);

    // PageCommandHost
    bool workerBusy() const override;
    bool startOperation(int timerId, WorkerOperation op) override;
    void checkAccountNow(int timerId) override;
    void operationCompleted(int timerId) override;
    void reportOperationFailure(WorkerOperation op) override;
    void closeConnection(int timerId) override;
    void hideReportWindow() override;
    bool reportWindowShown() const override;
    MailAccount* account(int timerId) override;
    const CheckerSettings& options() const override { return options_; }
    IniDocument settingsNow() const override;
    Status writeSetting(const std::string& section, const std::string& key,
                        const std::string& value) override;
    std::string programFolder() const override { return folder_; }
    std::string composerProgram() const override { return composer_; }
    std::string webmailHomePage(int webmailType) const override;
    gui::MessageSink& messages() override { return *messages_; }
    QWidget* dialogParent() override;

  signals:
    // "E&xit" or a request to end from outside: main() runs shutDown().
    void exitRequested();

  private:
    friend class QtSchedulerHost;

    void loadSettings();
    void createPages();
    void connectSignals();
    void onTimer(int id);
    void alarmTick();
    void startJob(int timerId, WorkerOperation op);
    void showWindowNow(int pageIndex, bool takeFocus, bool topMost);
    void hideWindowNow();
    bool balloonsAvailable() const;
    void syncClock(bool report);
    void checkForUpgrade();
    // Runs a modal step of the tray (a dialog) with clicks on the icon ignored.
    template <class F>
    auto whileModal(F&& step);

    std::string folder_;
    std::string composer_;
    bool startedAtLogon_;
    ProfileFile settingsFile_;
    CheckerSettings options_;
    CheckEnvironment env_;
    AccountList accounts_;
    std::vector<std::string> webmailHomePages_;
    alarms::SystemLocalClock clock_;
    alarms::AlarmList alarms_;

    gui::TimerTable timers_;
    gui::SoundPlayer sound_;
    TrayIcon tray_;
    std::unique_ptr<gui::MessageRoutine> routine_;
    gui::MessageSink* messages_;
    TrayWindow window_;
    WorkerBridge worker_;
    PageCommands commands_;
    FullScreenGuard fullScreen_;
    QtSchedulerHost host_;
    Scheduler scheduler_;
    PowerEvents* power_ = nullptr;
    QTimer trayPoll_;
    bool shutDownDone_ = false;
};

}  // namespace viv::murex
