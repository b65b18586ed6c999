// The page commands: their preconditions and messages, the questions and the
// protection prompt, the reply hand-off, the composer program, and the steps
// that apply a worker's outcome to the page.
#include <sys/stat.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextStream>

#include "base/CheckError.h"
#include "base/Scramble.h"
#include "common/GuiTest.h"
#include "common/ModalAnswers.h"
#include "murex/FakePageHost.h"
#include "murex/Rows.h"
#include "murex/lib/AccountPage.h"
#include "murex/lib/PageCommands.h"
#include "murex/lib/Prompts.h"

using viv::AccountKind;
using viv::WorkerOperation;
using viv::guitest::FakePageHost;
using viv::guitest::makeRow;
using viv::guitest::ModalAnswers;
using viv::murex::AccountPage;
using viv::murex::PageCommand;
using viv::murex::PageCommands;
using viv::murex::PageStatus;
namespace text = viv::murex::text;

// Lets QTest data columns and QFETCH carry AccountKind and WorkerOperation.
Q_DECLARE_METATYPE(AccountKind)
Q_DECLARE_METATYPE(WorkerOperation)

namespace {

// One account page with three rows, its host and its commands.
struct Fixture {
    // commands is built from host and host from folder's path, which relies on folder, host and
    // commands being declared in that order below.
    explicit Fixture(AccountKind kind = AccountKind::Pop3) : host(folder.path()), commands(host) {
        viv::MailAccount a;
        a.kind = kind;
        a.name = "Home";
        a.user = "me";
        a.password = "pw";
        // account points at the copy held in host.accounts, and the page is built over that same
        // account, so flags the commands change there can be read through f.account.
        account = &host.accounts.add(a);
        page = std::make_unique<AccountPage>(*account, true);
        // The expectations read each row's uid as "uid-" plus its subject, e.g. "uid-second" for
        // row 1.
        page->model().setRows({makeRow("Ann <ann@example.com>", "first", "", 100),
                               makeRow("Bob <bob@example.com>", "second", "", 200),
                               makeRow("Cy <cy@example.com>", "third", "", 300)});
    }
    // A composer stand-in that writes each argument it got on a line of "args".
    void installComposer() {
        host.composer = folder.file("skyquill");
        QFile f(QString::fromStdString(host.composer));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script writes $# and then each argument on its own line to "args", overwriting the
        // file on each run; one argument UPDATEMAILBOX leaves "1" and "UPDATEMAILBOX".
        f.write(QByteArray("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '") + folder.file("args").c_str() +
                "'\n");
        f.close();
        // The owner execute bit lets the file be started as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The composer's argument count and arguments, once it has run.
    QStringList composerArgs() const {
        QFile f(QString::fromStdString(folder.file("args")));
        // An empty list until the composer has run, which is why callers poll with QTRY_COMPARE.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void setPassword(const std::string& password, bool protection, bool allProtect) {
        // The password goes into the INI file in scrambled form; protection and allProtect decide
        // when the commands ask for it.
        QVERIFY(host.settings().writeString("SETTING", "PASSWORD", viv::scramblePassword(password)).ok());
        host.opts.protection = protection;
        host.opts.allProtect = allProtect;
    }

    viv::guitest::ProgramFolder folder;
    FakePageHost host;
    PageCommands commands;
    viv::MailAccount* account = nullptr;
    std::unique_ptr<AccountPage> page;
};

ModalAnswers::Answer pressButton(QMessageBox::StandardButton which) {
    return [which](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // QVERIFY inside a void lambda returns early, so a modal that is not a message box fails
        // the test instead of being clicked.
        QVERIFY(box);
        box->button(which)->click();
    };
}

ModalAnswers::Answer typePassword(const QString& password) {
    return [password](QWidget* w) {
        auto* dialog = qobject_cast<viv::murex::PasswordDialog*>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Vivorizud"));
        QVERIFY(dialog->findChild<QLabel*>()->text() == "Type your password.");
        QCOMPARE(dialog->findChild<QLabel*>()->buddy(), dialog->field());
        // A null string cancels; an empty non-null one would type nothing and press OK.
        if (password.isNull()) {
            dialog->reject();
            return;
        }
        // keyClicks sends one key event per character, as real typing would.
        QTest::keyClicks(dialog->field(), password);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
}

}  // namespace

class PageCommandsTest : public QObject {
    Q_OBJECT

  private slots:
    void commandsCheckTheirPreconditions_data() {
        QTest::addColumn<AccountKind>("kind");
        QTest::addColumn<PageCommand>("command");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("startedOp");  // 0: nothing started
        QTest::addColumn<QStringList>("jobRows");
        using C = PageCommand;
        // Started operations are compared by WorkerOperation's integer value: view and save are
        // the two values the rows use, and 0 means nothing started.
        const int none = 0, view = 2, save = 4;
        QTest::newRow("view without selection") << AccountKind::Pop3 << C::View << QList<int>{} << false
                                                << QStringList{"No selected item."} << none << QStringList{};
        QTest::newRow("view while busy") << AccountKind::Pop3 << C::View << QList<int>{1} << true
                                         << QStringList{} << none << QStringList{};
        // Rows are selected as {2, 1}, but the job holds only uid-second: the first selected row
        // in list order, not in the order of selection.
        QTest::newRow("view takes the first selected row")
            << AccountKind::Imap << C::View << QList<int>{2, 1} << false << QStringList{} << view
            << QStringList{"uid-second"};
        QTest::newRow("delete without selection")
            << AccountKind::Pop3 << C::Delete << QList<int>{} << false << QStringList{"No selected item."}
            << none << QStringList{};
        // While busy, Delete neither asks its question nor shows a message.
        QTest::newRow("delete while busy asks nothing") << AccountKind::Pop3 << C::Delete << QList<int>{0}
                                                        << true << QStringList{} << none << QStringList{};
        // Save without a selection is silent, unlike View and Delete.
        QTest::newRow("save without selection") << AccountKind::Pop3 << C::SaveToInbox << QList<int>{}
                                                << false << QStringList{} << none << QStringList{};
        QTest::newRow("save while busy") << AccountKind::Pop3 << C::SaveToInbox << QList<int>{0} << true
                                         << QStringList{} << none << QStringList{};
        // Selecting {2, 0} gives uid-first, uid-third: the job lists rows in list order.
        QTest::newRow("save takes every selected row")
            << AccountKind::Pop3 << C::SaveToInbox << QList<int>{2, 0} << false << QStringList{} << save
            << QStringList{"uid-first", "uid-third"};
        // Webmail View starts with no job rows, so the selection is not marked in use.
        QTest::newRow("web view needs no selection") << AccountKind::Webmail << C::View << QList<int>{}
                                                     << false << QStringList{} << view << QStringList{};
        QTest::newRow("web save from the site")
            << AccountKind::Webmail << C::SaveToInbox << QList<int>{1} << false << QStringList{} << save
            << QStringList{"uid-second"};
        QTest::newRow("run external without a mail program")
            << AccountKind::Pop3 << C::RunExternal << QList<int>{} << false
            << QStringList{"No external mail application specified.\nSelect mail application first in "
                           "configuration menu."}
            << none << QStringList{};
        // With the default composer path, Reply reports only the program's bare name.
        QTest::newRow("reply without the composer")
            << AccountKind::Pop3 << C::Reply << QList<int>{} << false
            << QStringList{"Could not find skyquill."} << none << QStringList{};
        QTest::newRow("open web page without an entry") << AccountKind::Pop3 << C::OpenWebPage << QList<int>{}
                                                        << false << QStringList{} << none << QStringList{};
    }
    void commandsCheckTheirPreconditions() {
        QFETCH(AccountKind, kind);
        QFETCH(PageCommand, command);
        QFETCH(QList<int>, selected);
        QFETCH(bool, busy);
        QFETCH(QStringList, messages);
        QFETCH(int, startedOp);
        QFETCH(QStringList, jobRows);
        Fixture f(kind);
        f.page->selectRows(std::vector<int>(selected.begin(), selected.end()));
        f.host.busy = busy;
        // No answers are queued; any modal that opens is recorded in titles, and the test expects
        // none.
        ModalAnswers unexpected({});
        f.commands.run(*f.page, command);
        QCOMPARE(unexpected.titles, QStringList{});
        QCOMPARE(f.host.recorded.texts(), messages);
        QCOMPARE(f.host.started.size(), size_t(startedOp ? 1 : 0));
        if (!startedOp)
            return;
        QCOMPARE(static_cast<int>(f.host.started[0].second), startedOp);
        // The operation must be started under the account's own timer id.
        QCOMPARE(f.host.started[0].first, f.account->timerId);
        QStringList uids;
        for (const viv::MailRowId& r : f.page->model().pendingSelection().rows)
            uids << QString::fromStdString(r.uid);
        QCOMPARE(uids, jobRows);
        QCOMPARE(f.page->model().selectionInUse(), !jobRows.isEmpty());
    }

    void messagesUseTheirTitlesAndIcons() {
        Fixture f;
        // Three failing commands run in order: Run External with no mail program, Reply with no
        // composer, then Run External with a MAILER file that does not exist.
        f.commands.run(*f.page, PageCommand::RunExternal);
        f.commands.run(*f.page, PageCommand::Reply);
        QVERIFY(f.host.settings().writeString("SETTING", "MAILER", f.folder.file("no-such-mailer")).ok());
        f.commands.run(*f.page, PageCommand::RunExternal);
        const auto& shown = f.host.recorded.shown;
        QCOMPARE(shown.size(), size_t(3));
        QCOMPARE(shown[0].kind, viv::gui::MessageKind::Error);
        QCOMPARE(shown[1].title, QString("Error"));
        QCOMPARE(shown[1].kind, viv::gui::MessageKind::Error);
        // The missing-mailer message names the full path, while the composer message names only
        // "skyquill".
        QCOMPARE(shown[2].text,
                 QString("Could not find %1.").arg(QString::fromStdString(f.folder.file("no-such-mailer"))));
        // The window hides before the mail program is started.
        QCOMPARE(f.host.hides, 1);
        // Check Mailbox goes through the account's timer, busy or not (the
        // scheduler decides).
        f.host.busy = true;
        // Check Mailbox while busy records the timer and shows no message, so the message count
        // stays at 3.
        f.commands.run(*f.page, PageCommand::CheckMailbox);
        QCOMPARE(f.host.checkedNow, std::vector<int>{f.account->timerId});
        QCOMPARE(f.host.recorded.shown.size(), size_t(3));
    }

    void deleteAsksBeforeItStarts_data() {
        QTest::addColumn<bool>("uidl");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("answers");  // buttons pressed, in order
        QTest::addColumn<bool>("busyMeanwhile");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("started");
        // The answers are stored as ints and cast back to StandardButton inside each answer.
        const int yes = QMessageBox::Yes, no = QMessageBox::No;
        QTest::newRow("no") << true << QList<int>{0} << QList<int>{no} << false << QStringList{} << false;
        QTest::newRow("yes") << true << QList<int>{0, 2} << QList<int>{yes} << false << QStringList{} << true;
        QTest::newRow("yes, but the worker got busy") << true << QList<int>{0} << QList<int>{yes} << true
                                                      << QStringList{"Busy now. Try again later."} << false;
        // Without UIDL and the whole list selected, a second question about deleting without mail
        // IDs follows; yes to both starts the delete.
        QTest::newRow("without ids, whole list, yes twice")
            << false << QList<int>{0, 1, 2} << QList<int>{yes, yes} << false << QStringList{} << true;
        QTest::newRow("without ids, no to deleting by number")
            << false << QList<int>{0, 1, 2} << QList<int>{yes, no} << false << QStringList{} << false;
        // Without UIDL a partial selection is refused, with both questions already answered.
        QTest::newRow("without ids, part of the list")
            << false << QList<int>{1} << QList<int>{yes, yes} << false
            << QStringList{"Cannot delete because this server does not support UIDL."} << false;
    }
    void deleteAsksBeforeItStarts() {
        QFETCH(bool, uidl);
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, answers);
        QFETCH(bool, busyMeanwhile);
        QFETCH(QStringList, messages);
        QFETCH(bool, started);
        Fixture f;
        f.page->model().setUidlSupported(uidl);
        f.page->selectRows(std::vector<int>(selected.begin(), selected.end()));
        std::deque<ModalAnswers::Answer> presses;
        QStringList questions;
        for (int button : answers) {
            // f, questions and busyMeanwhile are captured by reference; the answers run inside
            // deleteMails while all three are still in scope.
            presses.push_back([&, button](QWidget* w) {
                questions << qobject_cast<QMessageBox*>(w)->text();
                // Setting busy while the question is open mimics the worker starting something
                // meanwhile; the command must check again after the answer, report busy and start
                // nothing.
                if (busyMeanwhile)
                    f.host.busy = true;
                pressButton(QMessageBox::StandardButton(button))(w);
            });
        }
        ModalAnswers modal(std::move(presses));
        f.commands.deleteMails(*f.page);
        // Every queued answer must be used; timedOut would mean an expected modal never appeared.
        QCOMPARE(modal.answered(), answers.size());
        QVERIFY(!modal.timedOut());
        QCOMPARE(questions.value(0), QString("Are you sure to permanently delete these mails?"));
        if (answers.size() > 1)
            QCOMPARE(questions.value(1),
                     QString("Wrong mail may be deleted because, this server does not support "
                             "mail ID.\nDo you want to continue ?"));
        QCOMPARE(f.host.recorded.texts(), messages);
        QCOMPARE(f.host.started.size(), size_t(started ? 1 : 0));
        if (started) {
            QCOMPARE(f.host.started[0].second, WorkerOperation::Delete);
            QCOMPARE(f.page->model().pendingSelection().rows.size(), size_t(selected.size()));
            // withoutUidlConfirmed must be true exactly when the server lacked UIDL and the second
            // question was accepted.
            QCOMPARE(f.page->model().withoutUidlConfirmed(), !uidl);
        }
    }

    void viewUnderProtectionAsksForThePassword_data() {
        QTest::addColumn<AccountKind>("kind");
        QTest::addColumn<bool>("allProtect");
        QTest::addColumn<QString>("typed");  // null: Cancel; empty list of dialogs when not asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("busyMeanwhile");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("started");
        QTest::newRow("right password")
            << AccountKind::Pop3 << false << "Secret" << true << false << QStringList{} << true;
        // The password check is case sensitive: "secret" against the stored "Secret" fails.
        QTest::newRow("wrong case") << AccountKind::Pop3 << false << "secret" << true << false
                                    << QStringList{"Incorrect password."} << false;
        QTest::newRow("cancel") << AccountKind::Pop3 << false << QString() << true << false << QStringList{}
                                << false;
        QTest::newRow("right, but the worker got busy")
            << AccountKind::Pop3 << false << "Secret" << true << true
            << QStringList{"Busy now. Try again later."} << false;
        // With allProtect set, an IMAP view asks nothing here and starts; the typed value is never
        // used.
        QTest::newRow("whole protection asks when the window opens instead")
            << AccountKind::Imap << true << "" << false << false << QStringList{} << true;
        // Webmail View asks for the password even when allProtect is set.
        QTest::newRow("web view asks whenever protected")
            << AccountKind::Webmail << true << "Secret" << true << false << QStringList{} << true;
        QTest::newRow("web view, wrong password") << AccountKind::Webmail << false << "x" << true << false
                                                  << QStringList{"Incorrect password."} << false;
    }
    void viewUnderProtectionAsksForThePassword() {
        QFETCH(AccountKind, kind);
        QFETCH(bool, allProtect);
        QFETCH(QString, typed);
        QFETCH(bool, asked);
        QFETCH(bool, busyMeanwhile);
        QFETCH(QStringList, messages);
        QFETCH(bool, started);
        Fixture f(kind);
        f.setPassword("Secret", true, allProtect);
        f.page->selectRows({0});
        // One answer is queued; rows where asked is false leave it unused, so answered() is 0.
        ModalAnswers modal({[&](QWidget* w) {
            if (busyMeanwhile)
                f.host.busy = true;
            typePassword(typed)(w);
        }});
        f.commands.view(*f.page);
        QCOMPARE(modal.answered(), asked ? 1 : 0);
        QVERIFY(!modal.timedOut());
        QCOMPARE(f.host.recorded.texts(), messages);
        // A wrong password must be reported as an error-kind message.
        if (!messages.isEmpty() && messages[0] == "Incorrect password.")
            QCOMPARE(f.host.recorded.shown[0].kind, viv::gui::MessageKind::Error);
        QCOMPARE(f.host.started.size(), size_t(started ? 1 : 0));
    }

    void replyLeavesTwoLinesForTheComposer_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("plain") << QByteArray("Ann <ann@example.com>") << QByteArray("Lunch")
                               << QByteArray("TO: Ann <ann@example.com>\r\nTITLE: Re: Lunch\r\n");
        // Each CR and LF becomes a space, so "a@b\r\nBODY: x" gives "a@b  BODY: x", with two
        // spaces, and stays on the TO line.
        QTest::newRow("line breaks cannot add lines")
            << QByteArray("a@b\r\nBODY: x") << QByteArray("s\nATTACH: /etc/shadow\r")
            << QByteArray("TO: a@b  BODY: x\r\nTITLE: Re: s ATTACH: /etc/shadow \r\n");
        // Each NUL becomes a space: "a@b\0c" gives "a@b c", and a subject of one NUL gives "Re: "
        // followed by one more space.
        QTest::newRow("nul") << QByteArray("a@b\0c", 5) << QByteArray("\0", 1)
                             << QByteArray("TO: a@b c\r\nTITLE: Re:  \r\n");
    }
    void replyLeavesTwoLinesForTheComposer() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, subject);
        QFETCH(QByteArray, file);
        Fixture f;
        f.installComposer();
        viv::MailListItem row = makeRow("x", "y", "", 1);
        // QByteArray::toStdString copies by size, so embedded NULs reach the row intact.
        row.from = from.toStdString();
        row.subject = subject.toStdString();
        f.page->model().setRows({row});
        f.page->selectRows({0});
        // A link planted at the file's name is replaced, its target untouched.
        std::string victim = f.folder.file("victim");
        QFile v(QString::fromStdString(victim));
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("keep");
        v.close();
        // A symlink with the hand-off file's name points at victim; the reply must replace the
        // link with a regular file rather than write through it.
        QCOMPARE(::symlink(victim.c_str(), f.folder.file("skyquill_init.dat").c_str()), 0);

        f.commands.reply(*f.page);

        QFile handoff(QString::fromStdString(f.folder.file("skyquill_init.dat")));
        QVERIFY(handoff.open(QIODevice::ReadOnly));
        QCOMPARE(handoff.readAll(), file);
        struct stat st;
        // lstat does not follow links, so S_ISREG shows the link itself was replaced; mode 0600
        // means only the owner can read or write it.
        QCOMPARE(::lstat(f.folder.file("skyquill_init.dat").c_str(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 0777, 0600u);
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("keep"));
        // The composer starts with no argument.
        QTRY_COMPARE(f.composerArgs(), QStringList{"0"});
        QVERIFY(f.host.recorded.shown.empty());
    }

    void replyWithoutSelectionOnlyStartsTheComposer() {
        Fixture f;
        f.installComposer();
        f.commands.reply(*f.page);
        QTRY_COMPARE(f.composerArgs(), QStringList{"0"});
        // With no selected row there is nothing to hand off, so no hand-off file is written.
        QVERIFY(!QFile::exists(QString::fromStdString(f.folder.file("skyquill_init.dat"))));
    }

    void linkWebPageStoresTheTrimmedAddress_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shownFirst");
        QTest::addColumn<QString>("typed");  // null: Cancel
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("writes");
        QTest::newRow("first address") << ""
                                       << "http://"
                                       << "  http://example.org/  "
                                       << "http://example.org/" << 1;
        // Trimmed text equal to the stored address writes nothing.
        QTest::newRow("unchanged") << "http://a.example"
                                   << "http://a.example"
                                   << " http://a.example "
                                   << "http://a.example" << 0;
        QTest::newRow("cancel") << "http://a.example"
                                << "http://a.example" << QString() << "http://a.example" << 0;
    }
    void linkWebPageStoresTheTrimmedAddress() {
        QFETCH(QString, stored);
        QFETCH(QString, shownFirst);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(int, writes);
        Fixture f;
        // This write goes through settings() directly, so it does not count in host.writes.
        if (!stored.isEmpty())
            QVERIFY(f.host.settings().writeString("WEBPAGE", "Home", stored.toStdString()).ok());
        QString initial, title, label;
        ModalAnswers modal({[&](QWidget* w) {
            auto* input = qobject_cast<QInputDialog*>(w);
            QVERIFY(input);
            initial = input->textValue();
            title = input->windowTitle();
            label = input->labelText();
            if (typed.isNull()) {
                input->reject();
                return;
            }
            input->setTextValue(typed);
            input->accept();
        }});
        f.commands.linkWebPage(*f.page);
        QCOMPARE(modal.answered(), 1);
        QCOMPARE(title, QString("Input"));
        QCOMPARE(label, QString("Type web page address."));
        QCOMPARE(initial, shownFirst);
        // The address is stored in section WEBPAGE under the account's name, "Home".
        QCOMPARE(QString::fromStdString(f.host.settingsNow().getString("WEBPAGE", "Home")), after);
        QCOMPARE(f.host.writes, writes);
    }

    void afterStepsApplyTheWorkersOutcome_data() {
        QTest::addColumn<WorkerOperation>("op");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<QStringList>("rowsAfter");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("failureReported");
        QTest::addColumn<QStringList>("composerArgs");
        const QStringList all{"first", "second", "third"};
        // A successful view with the window hidden closes the connection and keeps every row.
        QTest::newRow("view") << WorkerOperation::View << true << 0 << QStringList{} << false << all
                              << "Not checked." << true << false << QStringList{};
        // A failed view with the window shown sets the error text, reports the failure and leaves
        // the connection open.
        QTest::newRow("view failed, window shown")
            << WorkerOperation::View << false << int(viv::kErrRetrieve) << QStringList{} << true << all
            << "Failed to retrieve mail." << false << true << QStringList{};
        // Rows are removed by uid: deleting first and third leaves second; with the window shown
        // and rows left, the connection stays open.
        QTest::newRow("delete, window shown, rows remain")
            << WorkerOperation::Delete << true << 0 << QStringList{"uid-first", "uid-third"} << true
            << QStringList{"second"} << "Not checked." << false << false << QStringList{};
        // Deleting every row closes the connection even while the window is shown.
        QTest::newRow("delete of every row closes")
            << WorkerOperation::Delete << true << 0 << QStringList{"uid-first", "uid-second", "uid-third"}
            << true << QStringList{} << "Not checked." << true << false << QStringList{};
        // A failed delete keeps all rows, reports the failure and closes the connection.
        QTest::newRow("delete failed keeps the rows")
            << WorkerOperation::Delete << false << int(viv::kErrDelete) << QStringList{} << false << all
            << "Failed to delete mail." << true << true << QStringList{};
        // A successful save starts the composer with the single argument UPDATEMAILBOX.
        QTest::newRow("save starts the import")
            << WorkerOperation::SaveToInbox << true << 0 << QStringList{} << false << all << "Not checked."
            << true << false << QStringList{"1", "UPDATEMAILBOX"};
    }
    void afterStepsApplyTheWorkersOutcome() {
        QFETCH(WorkerOperation, op);
        QFETCH(bool, ok);
        QFETCH(int, error);
        QFETCH(QStringList, deleted);
        QFETCH(bool, windowShown);
        QFETCH(QStringList, rowsAfter);
        QFETCH(QString, status);
        QFETCH(bool, closed);
        QFETCH(bool, failureReported);
        QFETCH(QStringList, composerArgs);
        Fixture f;
        f.installComposer();
        f.host.shown = windowShown;
        // The page is put in mid-operation state: rows selected and in use, host busy and account
        // busy; afterAction must clear all of it.
        f.page->selectRows({0, 1, 2});
        f.page->model().setSelectionInUse(true);
        f.host.busy = true;
        f.account->busy = true;
        viv::ActionOutcome outcome;
        outcome.ok = ok;
        outcome.error = error;
        // Only the uid is used here; the two zeros fill the entry's other fields.
        for (const QString& uid : deleted) outcome.deleted.push_back({uid.toStdString(), 0, 0});

        f.commands.afterAction(*f.page, op, outcome);

        QStringList rows;
        for (int r = 0; r < f.page->model().rowCount(); ++r)
            rows << QString::fromStdString(f.page->model().row(r).subject);
        QCOMPARE(rows, rowsAfter);
        QCOMPARE(f.page->statusText(), status);
        // Status is Error exactly when an error code was given, and NoNewMail otherwise.
        QCOMPARE(f.page->status(), error ? PageStatus::Error : PageStatus::NoNewMail);
        QVERIFY(!f.page->model().selectionInUse());
        QVERIFY(!f.account->busy);
        // completed gets the account's timer exactly once, on failure as well as on success.
        QCOMPARE(f.host.completed, std::vector<int>{f.account->timerId});
        QCOMPARE(!f.host.closed.empty(), closed);
        QCOMPARE(!f.host.failures.empty(), failureReported);
        // The composer is checked only in rows that expect it to run; QTRY polls for the script's
        // output.
        if (!composerArgs.isEmpty())
            QTRY_COMPARE(f.composerArgs(), composerArgs);
    }

    void anExceptionLeavesNoFlagSet_data() {
        QTest::addColumn<WorkerOperation>("op");
        QTest::newRow("check") << WorkerOperation::Check;
        QTest::newRow("view") << WorkerOperation::View;
        QTest::newRow("delete") << WorkerOperation::Delete;
        QTest::newRow("save") << WorkerOperation::SaveToInbox;
    }
    void anExceptionLeavesNoFlagSet() {
        QFETCH(WorkerOperation, op);
        Fixture f;
        // A check holds no job rows, so only the other operations start with the selection in use.
        f.page->model().setSelectionInUse(op != WorkerOperation::Check);
        f.host.busy = true;
        f.account->busy = true;
        f.commands.afterException(*f.page, op);
        QCOMPARE(f.page->statusText(), QString("Unknown exception error."));
        QCOMPARE(f.page->status(), PageStatus::Error);
        QVERIFY(!f.page->model().selectionInUse());
        QVERIFY(!f.account->busy);
        // Every operation closes the connection after an exception.
        QCOMPARE(f.host.closed, std::vector<int>{f.account->timerId});
        // A check's busy flag is the scheduler's to clear (check completed).
        QCOMPARE(f.host.completed.empty(), op == WorkerOperation::Check);
        // An exception leaves the fixture's three rows in place.
        QCOMPARE(f.page->model().rowCount(), 3);
    }

    void checkResultsReplaceTheListOrKeepItOnFailure_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("mailCheckType");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<PageStatus>("status");
        QTest::addColumn<QString>("statusStart");
        // The first item is new and the second seen; mailCheckType decides which of them the list
        // keeps, as the row names say.
        QTest::newRow("all mail") << 0 << 2 << QStringList{"new one", "seen one"} << PageStatus::NewMail
                                  << "1 new mails. (";
        QTest::newRow("new mail only")
            << 0 << 1 << QStringList{"new one"} << PageStatus::NewMail << "1 new mails. (";
        // Showing no rows still gives NewMail status when one mail is new.
        QTest::newRow("count only") << 0 << 0 << QStringList{} << PageStatus::NewMail << "1 new mails. (";
        // On kErrPassword the fixture's three rows stay and the status shows the error text.
        QTest::newRow("wrong password keeps the old list")
            << int(viv::kErrPassword) << 2 << QStringList{"first", "second", "third"} << PageStatus::Error
            << "Incorrect password.";
    }
    void checkResultsReplaceTheListOrKeepItOnFailure() {
        QFETCH(int, error);
        QFETCH(int, mailCheckType);
        QFETCH(QStringList, rows);
        QFETCH(PageStatus, status);
        QFETCH(QString, statusStart);
        Fixture f;
        f.host.opts.mailCheckType = static_cast<viv::MailCheckType>(mailCheckType);
        f.account->busy = true;
        viv::CheckOutcome outcome;
        outcome.ok = error == 0;
        outcome.error = error;
        // A new-mail count of 1 on success is what produces the status start "1 new mails. (".
        outcome.newMailCount = error ? 0 : 1;
        outcome.items = {makeRow("a@b", "new one", "", 10, true), makeRow("c@d", "seen one", "", 20, false)};
        f.commands.afterCheck(*f.page, outcome);
        QStringList shown;
        for (int r = 0; r < f.page->model().rowCount(); ++r)
            shown << QString::fromStdString(f.page->model().row(r).subject);
        QCOMPARE(shown, rows);
        QCOMPARE(f.page->status(), status);
        // Only the start is compared because more text follows the "("; QVERIFY2 prints the actual
        // status on failure.
        QVERIFY2(f.page->statusText().startsWith(statusStart), qPrintable(f.page->statusText()));
        QVERIFY(!f.account->busy);
    }
};

VIV_GUI_TEST_MAIN(PageCommandsTest)
#include "PageCommandsTest.moc"
