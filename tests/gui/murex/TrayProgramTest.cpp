// The tray program put together, with the worker running canned outcomes
// instead of talking to servers: jobs reach the worker as copies and come
// back on this thread, the busy flags gate the menu, an exception leaves
// nothing set, and Exit saves and stops.
#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "base/Scramble.h"
#include "common/GuiTest.h"
#include "common/ModalAnswers.h"
#include "common/RecordingMessages.h"
#include "murex/Rows.h"
#include "murex/lib/AccountPage.h"
#include "murex/lib/PageCommands.h"
#include "murex/lib/Prompts.h"
#include "murex/lib/TrayProgram.h"
#include "platform/ProfileFile.h"

using viv::WorkerOperation;
using viv::guitest::makeRow;
using viv::guitest::ModalAnswers;
using viv::murex::AccountPage;
using viv::murex::TrayCommand;
using viv::murex::TrayProgram;
using viv::murex::WorkerJob;
using viv::murex::WorkerResult;

namespace {

// What the worker does instead of the core: answers from a queue, optionally
// held until the test lets it go. Shared with the worker thread.
struct Canned {
    // Guards every field below, since the worker thread writes jobs and closed while the test
    // thread reads them and sets hold or answers.
    std::mutex mutex;
    std::condition_variable released;
    // While true, run() records the job and then blocks, so a test can look at the busy state,
    // greyed menu and locked selection before the job finishes.
    bool hold = false;
    // Consumed front first, at most one per job; once it is empty, run() returns a result with
    // both action.ok and check.ok set.
    std::deque<std::function<WorkerResult(const WorkerJob&)>> answers;
    // Filled before the wait, so jobCount() already counts a job that is still held.
    std::vector<WorkerJob> jobs;
    std::vector<int> closed;

    // hold is cleared under the lock and the wait in run() checks it as a predicate, so a release
    // that comes before the worker starts waiting is not lost.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        hold = false;
        released.notify_all();
    }
    // Takes the lock because the worker may push at the same moment; the QTRY macros poll this.
    size_t jobCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return jobs.size();
    }
};

class CannedOperations : public viv::murex::WorkerOperations {
  public:
    explicit CannedOperations(std::shared_ptr<Canned> c) : c_(std::move(c)) {}
    // Records the job, waits for release, then takes the next answer. The answer runs after the
    // lock is dropped, so an answer that throws leaves the mutex free and its exception goes
    // straight out of run().
    WorkerResult run(const WorkerJob& job) override {
        std::function<WorkerResult(const WorkerJob&)> answer;
        {
            std::unique_lock<std::mutex> lock(c_->mutex);
            c_->jobs.push_back(job);
            c_->released.wait(lock, [this] { return !c_->hold; });
            if (!c_->answers.empty()) {
                answer = std::move(c_->answers.front());
                c_->answers.pop_front();
            }
        }
        if (answer)
            return answer(job);
        WorkerResult r;
        r.action.ok = true;
        r.check.ok = true;
        return r;
    }
    // Timer ids are only recorded; no test here reads them.
    void closeConnection(int timerId) override {
        std::lock_guard<std::mutex> lock(c_->mutex);
        c_->closed.push_back(timerId);
    }
    void dropAccount(int) override {}

  private:
    std::shared_ptr<Canned> c_;
};

// A program folder with one POP3 account and no internet test.
struct Fixture {
    // extraSettings lands inside [SETTING] because it is spliced in before the [POP3] header. For
    // example, "DBLCLICK=1\r\n" becomes a SETTING key.
    explicit Fixture(const std::string& extraSettings = "") {
        std::string ini =
            "[SETTING]\r\nNoInetCheck=1\r\nCHECKSTART=0\r\n" + extraSettings +
            "[POP3]\r\nCOUNT=1\r\nMAILBOX0=Home\r\nSERVER0=127.0.0.1\r\nUSER0=me\r\nPASSWORD0=" +
            viv::scramblePassword("pw") + "\r\nINTERVAL0=10\r\n";
        QFile f(QString::fromStdString(folder.file("murex.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(ini.c_str());
        f.close();
        viv::murex::TrayProgramSetup setup;
        setup.folder = folder.path();
        // Nothing exists at this path unless the composer test writes a script there, so composer
        // commands fail by default.
        setup.composerProgram = folder.file("no-such-skyquill");
        setup.messages = &messages;
        setup.operations = std::make_unique<CannedOperations>(canned);
        setup.powerEvents = false;
        program = std::make_unique<TrayProgram>(std::move(setup));
        // The account's page is tab 1, which the check test expects as the window's current index.
        page = program->window().pageAt(1);
        // Row 0 is Ann's "first" (uid-first, 100 bytes) and row 1 is Bob's "second" (uid-second,
        // 200 bytes).
        page->model().setRows({makeRow("Ann <ann@example.com>", "first", "", 100),
                               makeRow("Bob <bob@example.com>", "second", "", 200)});
    }
    int timerId() const { return page->timerId(); }
    // True when the tray menu's action for the command is disabled.
    bool greyed(TrayCommand c) { return !program->tray().action(c)->isEnabled(); }

    viv::guitest::ProgramFolder folder;
    viv::guitest::RecordingMessages messages;
    std::shared_ptr<Canned> canned = std::make_shared<Canned>();
    // Members are destroyed in reverse order, so the program goes before the messages, canned
    // state and folder it was given.
    std::unique_ptr<TrayProgram> program;
    AccountPage* page = nullptr;
};

}  // namespace

class TrayProgramTest : public QObject {
    Q_OBJECT

  private slots:
    void aViewRunsOnTheWorkerWithCopiesAndComesBack() {
        Fixture f;
        // Holding keeps the job open on the worker, so the busy state can be checked while it
        // lasts.
        f.canned->hold = true;
        // Index 1 selects Bob's row, "second".
        f.page->selectRows({1});
        f.program->commands().view(*f.page);
        // Already busy when view() returns, while the job is still held on the worker.
        QVERIFY(f.program->scheduler().busy());
        // While the worker runs, the menu greys what needs it.
        for (TrayCommand c : {TrayCommand::CheckNow, TrayCommand::CheckUpgrade, TrayCommand::TimeSync})
            QVERIFY(f.greyed(c));
        QVERIFY(!f.greyed(TrayCommand::ShowWindow));
        QVERIFY(f.page->model().selectionInUse());
        // Sorting waits too.
        emit f.page->list()->header()->sectionClicked(1);
        // The header click is ignored while the selection is in use, so the sort column stays 0.
        QVERIFY(!f.page->model().page().sortOrder.column);
        // The job must reach the worker before release. jobs.at(0) is read afterwards without the
        // lock, once the scheduler is idle again.
        QTRY_COMPARE(f.canned->jobCount(), size_t(1));
        f.canned->release();
        QTRY_VERIFY(!f.program->scheduler().busy());
        QVERIFY(!f.greyed(TrayCommand::CheckNow));
        QVERIFY(!f.page->model().selectionInUse());
        QVERIFY(!f.program->account(f.timerId())->busy);
        const WorkerJob& job = f.canned->jobs.at(0);
        QCOMPARE(job.operation, WorkerOperation::View);
        QCOMPARE(job.account.name, std::string("Home"));
        // The password comes through unscrambled.
        QCOMPARE(job.account.password, std::string("pw"));
        QCOMPARE(job.selection.rows.size(), size_t(1));
        // The copied selection holds only row 1, so its uid is "uid-" plus "second".
        QCOMPARE(job.selection.rows[0].uid, std::string("uid-second"));
        QVERIFY(f.messages.shown.empty());
    }

    void aFailedDeleteIsReportedAndKeepsTheRows() {
        Fixture f;
        // Without ok set, error 9 makes the delete count as failed.
        f.canned->answers.push_back([](const WorkerJob&) {
            WorkerResult r;
            r.action.error = 9;
            return r;
        });
        f.page->selectRows({0});
        ModalAnswers yes(
            {[](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); }});
        f.program->commands().deleteMails(*f.page);
        QCOMPARE(yes.answered(), 1);
        QTRY_VERIFY(!f.program->scheduler().busy());
        QCOMPARE(f.messages.texts(), QStringList{"Failed to delete mail."});
        QCOMPARE(f.messages.shown[0].title, QString("Error"));
        // Both rows are still listed after the failed delete.
        QCOMPARE(f.page->model().rowCount(), 2);
        QCOMPARE(f.page->statusText(), QString("Failed to delete mail."));
    }

    void anExceptionInTheWorkerClearsEveryFlagAndTheWorkerGoesOn() {
        Fixture f;
        f.canned->answers.push_back(
            [](const WorkerJob&) -> WorkerResult { throw std::runtime_error("boom"); });
        f.page->selectRows({0});
        f.program->commands().saveToInbox(*f.page);
        QVERIFY(f.program->scheduler().busy());
        QTRY_VERIFY(!f.program->scheduler().busy());
        QCOMPARE(f.page->statusText(), QString("Unknown exception error."));
        // The error status text is drawn in red.
        QCOMPARE(f.page->statusLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(!f.page->model().selectionInUse());
        QVERIFY(!f.program->account(f.timerId())->busy);
        // The next job runs as usual.
        f.program->commands().saveToInbox(*f.page);
        QTRY_COMPARE(f.canned->jobCount(), size_t(2));
        QTRY_VERIFY(!f.program->scheduler().busy());
    }

    void aCheckThroughTheAccountTimerFillsThePage() {
        Fixture f;
        // newMailCount 1 drives the status, icon and tooltip checked below.
        f.canned->answers.push_back([](const WorkerJob& job) {
            WorkerResult r;
            r.check.ok = true;
            r.check.newMailCount = 1;
            r.check.items = {makeRow("N <n@x>", "fresh", "", 1500, true),
                             makeRow("S <s@x>", "old", "", 10, false)};
            // The rows the page showed came along, for the check to reuse.
            r.check.reason = std::to_string(job.shownRows.size());
            return r;
        });
        f.program->scheduler().checkAccountNow(f.timerId());
        // Both conditions are checked together so the test cannot pass on the idle state from
        // before the job was submitted.
        QTRY_VERIFY(f.canned->jobCount() == 1 && !f.program->scheduler().busy());
        QCOMPARE(f.canned->jobs[0].operation, WorkerOperation::Check);
        // The two fixture rows the page showed went to the worker with the check.
        QCOMPARE(f.canned->jobs[0].shownRows.size(), size_t(2));
        // The page now holds the two result rows ("fresh" and "old").
        QCOMPARE(f.page->model().rowCount(), 2);
        QCOMPARE(f.page->status(), viv::murex::PageStatus::NewMail);
        QVERIFY(f.page->statusText().startsWith("1 new mails. ("));
        QVERIFY(f.program->window().hasNewMailImage(1));
        QCOMPARE(f.program->tray().tooltip(), QString("Home has 1 new mails."));
        // SHOWWND is on: the window came up on the account's page.
        QVERIFY(f.program->window().isVisible());
        QCOMPARE(f.program->window().tabs()->currentIndex(), 1);
        // OK hides it (minimised: offscreen there is no tray) and the mail counts as seen.
        QTest::mouseClick(f.program->window().okButton(), Qt::LeftButton);
        QVERIFY(!f.program->window().hasNewMailImage(1));
        QCOMPARE(f.program->account(f.timerId())->newMailCount, 0);
        QVERIFY(f.program->window().isMinimized() || !f.program->window().isVisible());
    }

    void sleepRenamesTheMenuItemAndBack() {
        Fixture f;
        // Sleep is a toggle: the first run renames the item to "&Resume" and sets the icon to the
        // Sleep state, and the second run restores "Slee&p" and Normal.
        f.program->runTrayCommand(TrayCommand::Sleep);
        QCOMPARE(f.program->tray().action(TrayCommand::Sleep)->text(), QString("&Resume"));
        QCOMPARE(f.program->tray().state(), viv::TrayIconState::Sleep);
        QCOMPARE(f.program->tray().tooltip(), QString("Sleep"));
        f.program->runTrayCommand(TrayCommand::Sleep);
        QCOMPARE(f.program->tray().action(TrayCommand::Sleep)->text(), QString("Slee&p"));
        QCOMPARE(f.program->tray().state(), viv::TrayIconState::Normal);
    }

    // args lists what the composer should receive, led by the argument count. For example, send
    // mail gets no arguments and yields {"0"}, while inbox gets one argument and yields {"1", its
    // path}.
    void composerCommandsStartItWithTheirArguments_data() {
        QTest::addColumn<TrayCommand>("command");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("send mail") << TrayCommand::SendMail << true << QStringList{"0"} << QStringList{};
        QTest::newRow("inbox") << TrayCommand::Inbox << true << QStringList{"1", "hinbox.hdx"}
                               << QStringList{};
        QTest::newRow("send mail, composer missing")
            << TrayCommand::SendMail << false << QStringList{} << QStringList{"Could not find skyquill."};
        QTest::newRow("inbox, composer missing")
            << TrayCommand::Inbox << false << QStringList{} << QStringList{"Could not find skyquill."};
    }
    void composerCommandsStartItWithTheirArguments() {
        QFETCH(TrayCommand, command);
        QFETCH(bool, installed);
        QFETCH(QStringList, args);
        QFETCH(QStringList, messages);
        Fixture f;
        // The program's composer path is fixed at start: put the stand-in there.
        std::string composer = f.folder.file("no-such-skyquill");
        if (installed) {
            QFile s(QString::fromStdString(composer));
            QVERIFY(s.open(QIODevice::WriteOnly));
            // The script writes $# and then each argument, one per line, into the folder's args
            // file.
            s.write(QByteArray("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '") +
                    f.folder.file("args").c_str() + "'\n");
            s.close();
            // Without the execute bit the program could not start the script.
            s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        f.program->runTrayCommand(command);
        QCOMPARE(f.messages.texts(), messages);
        if (!installed)
            return;
        QFile argsFile(QString::fromStdString(f.folder.file("args")));
        // The composer runs as a separate process, so the test waits until the file has content.
        QTRY_VERIFY(argsFile.exists() && argsFile.size() > 0);
        QVERIFY(argsFile.open(QIODevice::ReadOnly));
        // SkipEmptyParts drops the empty piece left after the last newline.
        QStringList got = QString::fromUtf8(argsFile.readAll()).split('\n', Qt::SkipEmptyParts);
        // Only the inbox row has a second entry. The program passes hinbox.hdx as a full path
        // inside the program folder, so the expectation gets the same prefix.
        if (args.size() > 1)
            args[1] = f.folder.qpath() + "/" + args[1];
        QCOMPARE(got, args);
    }

    void doubleClickRunsTheChosenAction() {
        // Double-click is set to open the external mail application, and none is configured, so
        // only the prompt appears.
        Fixture f("DBLCLICK=1\r\n");
        f.program->trayDoubleClicked();
        QCOMPARE(f.messages.texts(),
                 QStringList{"No external mail application specified.\nSelect mail application "
                             "first in configuration menu."});
    }

    void configurationAsksForThePasswordWhenAllIsProtected() {
        Fixture f("PROTECTION=1\r\nALLPROTECT=1\r\nPASSWORD=" + viv::scramblePassword("Secret") + "\r\n");
        // Types a wrong password into the dialog and accepts it.
        ModalAnswers wrong({[](QWidget* w) {
            auto* d = qobject_cast<viv::murex::PasswordDialog*>(w);
            QVERIFY(d);
            QTest::keyClicks(d->field(), "nope");
            d->accept();
        }});
        f.program->runTrayCommand(TrayCommand::Configuration);
        QCOMPARE(wrong.answered(), 1);
        QCOMPARE(f.messages.texts(), QStringList{"Incorrect password."});
        // Once the refusal has been shown, no modal is left open on the tray.
        QVERIFY(!f.program->tray().modalOpen());
    }

    void exitSavesThePlaceAndTheColumnsAndStopsTheWorker() {
        Fixture f;
        f.program->window().setGeometry(40, 50, 480, 260);
        f.page->list()->header()->resizeSection(1, 321);
        // shutDown() writes the window place and column widths to murex.ini and stops the worker.
        QVERIFY(f.program->shutDown());
        QVERIFY(!f.program->worker().running());
        viv::IniDocument ini = viv::ProfileFile(f.folder.file("murex.ini")).read();
        // A default of -5 makes a missing key fail the comparison.
        QCOMPARE(ini.getInt("SETTING", "STARTX", -5), 40);
        QCOMPARE(ini.getInt("SETTING", "STARTCY", -5), 260);
        // Column 1 keeps the 321 it was resized to; the other widths are the ones the page already
        // had.
        QCOMPARE(ini.getString("POP3", "COLUMN0"), std::string("90,321,70,45"));
        // Once only.
        QVERIFY(f.program->shutDown());
    }

    void aWorkerStuckInAJobIsLeftBehindAtShutDown() {
        auto canned = std::make_shared<Canned>();
        canned->hold = true;
        // Drives the bridge on its own, without a program, so a held job can outlast stop().
        viv::murex::WorkerBridge bridge;
        QVERIFY(bridge.start(std::make_unique<CannedOperations>(canned)));
        WorkerJob job;
        job.timerId = 7;
        bridge.submit(job);
        QTRY_COMPARE(canned->jobCount(), size_t(1));
        // The job is still held, so stop() gives up after 50 ms and returns false.
        QVERIFY(!bridge.stop(std::chrono::milliseconds(50)));
        // Let go, it ends on its own without posting anything.
        canned->release();
        // After release, run() returns the default result and the bridge reports it is no longer
        // running.
        QTRY_VERIFY(!bridge.running());
    }
};

VIV_GUI_TEST_MAIN(TrayProgramTest)
#include "TrayProgramTest.moc"
