/*
 * Assembles the tray program and routes work between its parts. The constructor reads settings and
 * accounts, builds the webmail engine for its rule names and home pages, puts the icon in the
 * tray, places the window, makes the pages, connects the signals and starts the worker. Timers go
 * through onTimer, which gives the alarm timer to alarmTick and every other timer to the
 * scheduler. The scheduler asks for jobs through its host, startJob hands them to the worker, and
 * applyWorkerResult reports each result back to the scheduler. Tray commands run through
 * runTrayCommand, and refreshMenu follows each change of the busy or sleeping state. start()
 * follows construction, and shutDown() runs before destruction.
 */
#include "murex/lib/TrayProgram.h"

#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <algorithm>

#include "checker/AccountStore.h"
#include "checker/ColumnWidths.h"
#include "checker/WebAccountCheck.h"
#include "murex/lib/AccountPage.h"
#include "murex/lib/AlarmPage.h"
#include "murex/lib/PowerEvents.h"
#include "murex/lib/Prompts.h"
#include "platform/ClockSetter.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "proto/sntp/ClockSync.h"
#include "qtsupport/BackgroundCall.h"
#include "qtsupport/QtText.h"
#include "update/UpdateReply.h"
#include "update/UpdateService.h"

namespace viv::murex {

using gui::MessageKind;
using gui::qs;

namespace {

// The alarm sound is always alarm.wav in the data folder.
std::string alarmSoundIn(const std::string& folder) {
    return joinPath(folder, "alarm.wav");
}

}  // namespace

// Members are built in their order of declaration in the header: settingsFile_ reads folder_,
// alarms_ takes clock_, and scheduler_ is given host_, accounts_ and options_, all declared
// earlier.
TrayProgram::TrayProgram(TrayProgramSetup setup, QObject* parent)
    : QObject(parent),
      folder_(setup.folder),
      composer_(setup.composerProgram),
      startedAtLogon_(setup.startedAtLogon),
      settingsFile_(accountFilesIn(folder_).settings),
      alarms_(settingsFile_.path(), alarmSoundIn(folder_), clock_),
      timers_({timer_id::kBlink, timer_id::kSyncClock}),
      messages_(setup.messages),
      commands_(*this),
      host_(*this),
      scheduler_(host_, accounts_, options_) {
    // With no sink supplied, a message routine is made and owned here; it gets the tray icon only
    // while the icon is in the tray, and otherwise gets null.
    if (!messages_) {
        routine_ = std::make_unique<gui::MessageRoutine>(
            [this]() -> QSystemTrayIcon* { return tray_.added() ? tray_.systemTrayIcon() : nullptr; });
        messages_ = routine_.get();
    }
    // Must run before env_.settings is copied from options_, since loadSettings is what fills
    // options_.
    loadSettings();

    // The webmail engine is made here, where its rule names are needed to
    // read the accounts, and belongs to the worker from then on.
    env_.folder = folder_;
    env_.settings = options_;
    env_.stop = worker_.stopFlag();
    std::unique_ptr<webmail::WebmailEngine> engine = makeWebmailEngine(env_);
    // webmailHomePage later uses a webmail type as an index into this list, so the list keeps the
    // engine's rule order.
    for (size_t i = 0; i < engine->ruleCount(); ++i)
        webmailHomePages_.push_back(engine->rule(static_cast<int>(i))->base_url);
    // One read of the settings serves both the accounts and the window placement below.
    IniDocument ini = settingsFile_.read();
    loadAccounts(ini, webmailTypeNamesOf(*engine), accounts_);

    // A failed add is not handled here; trayPoll_ retries for as long as no icon is in the tray.
    tray_.add();
    tray_.setTooltip(Scheduler::kTitle);
    window_.placeOnScreen(CheckerSettings::windowPlacement(ini));
    createPages();
    connectSignals();

    // Injected operations take precedence; the engine is moved into CoreWorkerOperations only when
    // none are given, and otherwise it is dropped at the end of the constructor.
    std::unique_ptr<WorkerOperations> operations = std::move(setup.operations);
    if (!operations)
        operations = std::make_unique<CoreWorkerOperations>(std::move(engine));
    // A worker that fails to start only produces an error box, and construction goes on.
    if (!worker_.start(std::move(operations)))
        gui::MessageRoutine::showBox(QStringLiteral("Could not create a thread"),
                                     QString::fromLatin1(text::kTitle), MessageKind::Error);

    // The welcome balloon appears only on a setup with no accounts and an icon that can show
    // balloons.
    if (accounts_.empty() && balloonsAvailable())
        messages_->showBalloon(QStringLiteral("Right click on the Icon to setup your mails."),
                               QStringLiteral("Welcome!"), MessageKind::Information,
                               gui::MessageRoutine::kBalloonSeconds);
    // The alarm timer is armed only when loading the alarms returns true.
    if (alarms_.load())
        timers_.arm(timer_id::kAlarm, alarms::kAlarmTimerMs);
    window_.alarmPage()->showAlarms(alarms_.rows());

    if (setup.powerEvents) {
        power_ = new PowerEvents(this);
        connect(power_, &PowerEvents::suspending, this, [this] { scheduler_.suspend(); });
        connect(power_, &PowerEvents::resumed, this, [this] { scheduler_.resume(); });
    }
    // Without a tray the program runs on; the icon goes in as soon as one appears.
    connect(&trayPoll_, &QTimer::timeout, this, [this] {
        // Every kTrayPollMs (2000 ms) this checks whether a tray has appeared; the scheduler is
        // told, rather than the icon being added here.
        if (!tray_.added() && QSystemTrayIcon::isSystemTrayAvailable())
            scheduler_.trayCreated();
    });
    trayPoll_.start(kTrayPollMs);
    refreshMenu();
}

// The poll stops first so that no tray check runs while the worker is being stopped.
TrayProgram::~TrayProgram() {
    trayPoll_.stop();
    // The worker must not post into a program that is going.
    worker_.stop();
}

// When the settings file is missing, defaults are written first and the write result is ignored;
// options_ then comes from whatever the file holds.
void TrayProgram::loadSettings() {
    if (!fileExists(settingsFile_.path())) {
        // A first run leaves a file to edit.
        (void)settingsFile_.update(
            [this](IniDocument& ini) { CheckerSettings::addMissingDefaults(ini, folder_); });
    }
    options_ = CheckerSettings::load(settingsFile_.read());
}

// Each page gets two busy queries. The second looks its account up by timer id at every call
// instead of capturing the account, so an account that is gone reads as not busy.
void TrayProgram::createPages() {
    for (size_t i = 0; i < accounts_.size(); ++i) {
        MailAccount& a = accounts_.at(i);
        // A page is marked as having an unknown type only for a webmail account whose webmailType
        // is negative.
        bool typeKnown = a.kind != AccountKind::Webmail || a.webmailType >= 0;
        AccountPage* page = window_.addAccountPage(a, typeKnown);
        const int timerId = a.timerId;
        page->setBusyQueries([this] { return scheduler_.busy(); },
                             [this, timerId] {
                                 MailAccount* acc = account(timerId);
                                 return acc && acc->busy;
                             });
        commands_.attach(*page);
    }
}

void TrayProgram::connectSignals() {
    connect(&timers_, &gui::TimerTable::fired, this, &TrayProgram::onTimer);
    connect(&tray_, &TrayIcon::command, this, &TrayProgram::runTrayCommand);
    connect(&tray_, &TrayIcon::doubleClicked, this, &TrayProgram::trayDoubleClicked);
    connect(&tray_, &TrayIcon::menuAboutToShow, this, &TrayProgram::refreshMenu);
    // The window's hide requests go through the scheduler rather than hiding the window directly.
    connect(&window_, &TrayWindow::hideRequested, this, [this] { scheduler_.hideReportWindow(); });
    connect(&worker_, &WorkerBridge::finished, this, &TrayProgram::applyWorkerResult);
}

void TrayProgram::start() {
    scheduler_.start(startedAtLogon_);
}

// The flag is set first, so a nested or repeated call returns true at once.
bool TrayProgram::shutDown() {
    if (shutDownDone_)
        return true;
    shutDownDone_ = true;
    // The steps run in order: tray polling stops, the scheduler stops its timers, the alarm timer
    // dies, the sound stops, and only then are settings saved.
    trayPoll_.stop();
    scheduler_.shutDown();
    timers_.kill(timer_id::kAlarm);
    sound_.stop();

    std::vector<std::string> columns;
    // Widths come from the live page where there is one; an account without a page keeps the width
    // text it was loaded with.
    for (size_t i = 0; i < accounts_.size(); ++i) {
        AccountPage* page = window_.pageByTimerId(accounts_.at(i).timerId);
        columns.push_back(page ? columnWidthsText(page->columnWidths()) : accounts_.at(i).columnWidths);
    }
    (void)saveOnShutdown(settingsFile_, accounts_, window_.placement(), columns);

    // Waits up to kStopWait. The icon is removed and the window is closed even when the worker did
    // not end, and the return value tells the caller.
    bool ended = worker_.stop(WorkerBridge::kStopWait);
    tray_.remove();
    // Must come before close(): closeEvent otherwise ignores the close and only emits
    // hideRequested.
    window_.allowClose();
    window_.close();
    return ended;
}

void TrayProgram::onTimer(int id) {
    // The alarm minute belongs to the alarms; every other timer to the scheduler.
    if (id == timer_id::kAlarm) {
        alarmTick();
        return;
    }
    scheduler_.timerFired(id);
}

// The tick gets the sound options as they are now. keepTimer re-arms the one-shot alarm minute,
// and a ring shows the alarm page (index 0) and brings the window up through the scheduler.
void TrayProgram::alarmTick() {
    alarms::AlarmTickResult r =
        alarms_.tick({options_.useSound, options_.loopAlarmSound, options_.pcSpeaker});
    if (r.keepTimer)
        timers_.arm(timer_id::kAlarm, alarms::kAlarmTimerMs);
    if (!r.ring)
        return;
    window_.alarmPage()->showRing(*r.ring);
    window_.alarmPage()->showAlarms(alarms_.rows());
    window_.setCurrentPage(0);
    // The sound is played in a loop only for AlarmSound::Loop, and its result is ignored.
    if (r.ring->sound != alarms::AlarmSound::None)
        (void)sound_.play(qs(r.ring->soundFile), r.ring->sound == alarms::AlarmSound::Loop);
    scheduler_.showReportWindow();
}

void TrayProgram::refreshMenu() {
    tray_.updateMenu(scheduler_.busy(), scheduler_.sleeping());
}

// The icon ignores clicks only during step, and step's result is returned. Each step must
// therefore return a value, which is why About returns 0.
template <class F>
auto TrayProgram::whileModal(F&& step) {
    tray_.setModalOpen(true);
    auto result = step();
    tray_.setModalOpen(false);
    return result;
}

// Each command either runs here, starts background work or goes to the scheduler, and the commands
// that change the busy or sleeping state refresh the menu at once.
void TrayProgram::runTrayCommand(TrayCommand command) {
    switch (command) {
        case TrayCommand::About:
            whileModal([] {
                QMessageBox::about(nullptr, QStringLiteral("About Vivorizud"),
                                   QStringLiteral("Vivorizud\nVersion %1 (%2)")
                                       .arg(qs(update::dottedVersion(update::kProgramVersion)),
                                            QString::fromLatin1(update::kBuildDate)));
                return 0;
            });
            return;
        case TrayCommand::OpenHomepage:
            if (Status opened = openDocument(update::kHomePage); !opened)
                messages_->showMessage(text::couldNotFind(QString::fromLatin1(update::kHomePage)),
                                       QString::fromLatin1(text::kTitle), MessageKind::None);
            return;
        case TrayCommand::CheckUpgrade:
            return checkForUpgrade();
        case TrayCommand::Help: {
            std::string help = joinPath(folder_, "murex.chm");
            if (Status opened = openDocument(help); !opened)
                messages_->showMessage(text::couldNotFind(qs(help)), QString::fromLatin1(text::kTitle),
                                       MessageKind::None);
            return;
        }
        case TrayCommand::TimeSync:
            return syncClock(true);
        case TrayCommand::Configuration:
            // With protection and allProtect set, any answer other than Accepted ends the command.
            // An accepted password falls through to the same "not available" message as the two
            // settings items.
            if (options_.protection && options_.allProtect && whileModal([this] {
                                                                  return commands_.askProtectionPassword();
                                                              }) != SchedulerHost::PasswordAnswer::Accepted)
                return;
            [[fallthrough]];
        case TrayCommand::TimeSyncSetting:
        case TrayCommand::AlarmSetting:
            messages_->showMessage(QString::fromLatin1(kNotAvailable), QString::fromLatin1(text::kTitle),
                                   MessageKind::Information);
            return;
        case TrayCommand::Inbox:
            // Inbox starts the composer with the hinbox.hdx file from the data folder, while
            // SendMail starts it with no file.
            commands_.startComposer({joinPath(folder_, "hinbox.hdx")});
            return;
        case TrayCommand::SendMail:
            commands_.startComposer({});
            return;
        case TrayCommand::ShowWindow:
            scheduler_.showReportWindow(true);
            return;
        case TrayCommand::CheckNow:
            scheduler_.checkNow();
            refreshMenu();
            return;
        case TrayCommand::Sleep:
            scheduler_.toggleSleep();
            refreshMenu();
            return;
        case TrayCommand::Exit:
            emit exitRequested();
            return;
    }
}

// doubleClickAction selects the behaviour: 1 opens the mailer, 2 checks now, 3 sends mail, 4 opens
// the inbox, and any other value, 0 included, shows the window.
void TrayProgram::trayDoubleClicked() {
    switch (options_.doubleClickAction) {
        case 1:
            // Stop the blinking first: the user is answering the new mail.
            timers_.kill(timer_id::kBlink);
            // The icon returns to Sleep or Normal to match the scheduler, not to whatever state it
            // held before blinking.
            tray_.setState(scheduler_.sleeping() ? TrayIconState::Sleep : TrayIconState::Normal);
            commands_.runMailer();
            return;
        case 2:
            return runTrayCommand(TrayCommand::CheckNow);
        case 3:
            return runTrayCommand(TrayCommand::SendMail);
        case 4:
            return runTrayCommand(TrayCommand::Inbox);
        default:
            return runTrayCommand(TrayCommand::ShowWindow);
    }
}

// The background lambda captures only the copied server name and the flag, and it builds the clock
// setter inside itself. The reply lambda may kill the sync timer and shows the outcome's message
// as an error or as information.
void TrayProgram::syncClock(bool report) {
    std::string server = options_.timeServer;
    gui::runInBackground<sntp::SyncOutcome>(
        this,
        [server, report] {
            SystemClockSetter setter;
            return sntp::synchronise(report, server, setter);
        },
        [this](sntp::SyncOutcome outcome) {
            if (outcome.killTimer)
                timers_.kill(timer_id::kSyncClock);
            if (outcome.message)
                messages_->showMessage(
                    qs(outcome.message->text), qs(outcome.message->title),
                    outcome.message->error ? MessageKind::Error : MessageKind::Information);
        });
}

// Version, release and link are added only for a new program or new webmail data, and a Failed
// outcome is shown as an error.
void TrayProgram::checkForUpgrade() {
    update::UpdateConfig config = update::updateConfigFor(folder_, options_.usePlatformHttp);
    gui::runInBackground<update::UpdateOutcome>(
        this, [config] { return update::CheckForUpdate(config); },
        [this](update::UpdateOutcome o) {
            QString text = qs(o.message);
            if (o.kind == update::UpdateKind::NewProgram || o.kind == update::UpdateKind::NewWebmailData)
                text += QStringLiteral("\nVersion: %1\nRelease: %2\n%3")
                            .arg(qs(o.version), qs(o.release), qs(o.url));
            messages_->showMessage(
                text, qs(o.title),
                o.kind == update::UpdateKind::Failed ? MessageKind::Error : MessageKind::Information);
        });
}

// The job needs both the account and its page. When either is missing the job still ends, through
// a queued call, because the scheduler is still inside the call that asked for it: a check
// completes with timer id 0 and failure, and any other operation completes for its timer id.
void TrayProgram::startJob(int timerId, WorkerOperation op) {
    MailAccount* a = account(timerId);
    AccountPage* page = window_.pageByTimerId(timerId);
    if (!a || !page) {
        // The account went while its job waited: end the job as failed, later
        // (the scheduler is still inside the call that started it).
        QMetaObject::invokeMethod(
            this,
            [this, timerId, op] {
                if (op == WorkerOperation::Check)
                    scheduler_.checkCompleted(0, false);
                else
                    scheduler_.operationCompleted(timerId);
            },
            Qt::QueuedConnection);
        return;
    }
    // The page's per-account busy query reads this flag.
    a->busy = true;
    WorkerJob job;
    job.timerId = timerId;
    job.operation = op;
    job.account = a->settings();
    job.env = env_;
    // options_ is copied again because settings can change after env_ was filled in the
    // constructor.
    job.env.settings = options_;
    // A check sends the rows the page shows now, while mail actions send the pending selection and
    // the confirmation about missing UIDLs.
    if (op == WorkerOperation::Check) {
        job.shownRows = page->model().page().rows;
    } else {
        job.selection = page->model().pendingSelection();
        job.withoutUidlConfirmed = page->model().withoutUidlConfirmed();
    }
    worker_.submit(std::move(job));
    refreshMenu();
}

// A check always ends with checkCompleted: timer id 0 when the page is gone, and ok only when no
// exception came and checkFailed is false. Other operations reach operationCompleted here only
// when their page is gone; otherwise the result goes to commands_.
void TrayProgram::applyWorkerResult(const WorkerResult& result) {
    AccountPage* page = window_.pageByTimerId(result.timerId);
    if (result.operation == WorkerOperation::Check) {
        bool ok = false;
        if (page && result.exception) {
            commands_.afterException(*page, WorkerOperation::Check);
        } else if (page) {
            CheckOutcome outcome = result.check;
            ok = !checkFailed(outcome);
            commands_.afterCheck(*page, outcome);
        }
        scheduler_.checkCompleted(page ? result.timerId : 0, ok);
    } else if (!page) {
        scheduler_.operationCompleted(result.timerId);
    } else if (result.exception) {
        commands_.afterException(*page, result.operation);
    } else {
        commands_.afterAction(*page, result.operation, result.action);
    }
    refreshMenu();
}

void TrayProgram::showWindowNow(int pageIndex, bool takeFocus, bool topMost) {
    window_.setCurrentPage(pageIndex);
    // The flag is changed only when it differs, because changing window flags on a shown widget
    // hides it again in Qt.
    const bool onTop = window_.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (onTop != topMost)
        window_.setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    window_.setAttribute(Qt::WA_ShowWithoutActivating, !takeFocus);
    // A minimized window is restored with showNormal, since show() alone leaves it minimized.
    if (window_.isMinimized())
        window_.showNormal();
    else
        window_.show();
    if (takeFocus) {
        window_.raise();
        window_.activateWindow();
    }
}

void TrayProgram::hideWindowNow() {
    // Without an icon in the tray a hidden window could not be reached again.
    if (tray_.added())
        window_.hide();
    else
        window_.showMinimized();
}

// Balloons need both an icon in the tray and platform support for tray messages.
bool TrayProgram::balloonsAvailable() const {
    return tray_.added() && QSystemTrayIcon::supportsMessages();
}

bool TrayProgram::workerBusy() const {
    return scheduler_.busy();
}

bool TrayProgram::startOperation(int timerId, WorkerOperation op) {
    bool started = scheduler_.startOperation(timerId, op);
    refreshMenu();
    return started;
}

void TrayProgram::checkAccountNow(int timerId) {
    scheduler_.checkAccountNow(timerId);
}

void TrayProgram::operationCompleted(int timerId) {
    scheduler_.operationCompleted(timerId);
}

void TrayProgram::reportOperationFailure(WorkerOperation op) {
    scheduler_.reportOperationFailure(op);
}

void TrayProgram::closeConnection(int timerId) {
    worker_.closeConnection(timerId);
}

void TrayProgram::hideReportWindow() {
    scheduler_.hideReportWindow();
}

bool TrayProgram::reportWindowShown() const {
    return scheduler_.windowShown();
}

// Linear search by timer id; nullptr when no account has that id.
MailAccount* TrayProgram::account(int timerId) {
    for (size_t i = 0; i < accounts_.size(); ++i) {
        if (accounts_.at(i).timerId == timerId)
            return &accounts_.at(i);
    }
    return nullptr;
}

IniDocument TrayProgram::settingsNow() const {
    return settingsFile_.read();
}

Status TrayProgram::writeSetting(const std::string& section, const std::string& key,
                                 const std::string& value) {
    return settingsFile_.writeString(section, key, value);
}

// A negative or out-of-range type gives an empty string instead of a home page.
std::string TrayProgram::webmailHomePage(int webmailType) const {
    if (webmailType < 0 || static_cast<size_t>(webmailType) >= webmailHomePages_.size())
        return {};
    return webmailHomePages_[static_cast<size_t>(webmailType)];
}

// Dialogs get the window as parent only while it shows; otherwise they stand alone.
QWidget* TrayProgram::dialogParent() {
    return window_.isVisible() ? &window_ : nullptr;
}

}  // namespace viv::murex
