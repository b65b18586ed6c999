// The program shell: the window a command line opens, window positions per
// mode, Exit asking every compose window, and the single mailbox window.
#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "SkyquillTestSupport.h"
#include "composer/CommandLine.h"
#include "composer/MailboxInstance.h"
#include "platform/InstanceLock.h"
#include "platform/ProfileFile.h"
#include "qtsupport/QtText.h"
#include "skyquill/lib/MailboxModel.h"
#include "skyquill/lib/MailboxWindow.h"
#include "skyquill/lib/MessageView.h"
#include "skyquill/lib/SkyquillApp.h"
#include "skyquill/lib/compose/ComposeWindow.h"
#include "store/AppendEmlFile.h"
#include "testing/TempDir.h"

using namespace viv;
using namespace viv::skyquill;
using viv::skyquill::test::readAll;

namespace {

// Answers the next modal message box with `button` and keeps its text; gives
// up after a few seconds so that a missing box fails the test instead of
// hanging it.
class BoxAnswerer : public QObject {
  public:
    // Polls every 20 ms and clicks `button` on whichever QMessageBox is the active modal widget,
    // as many times as boxes appear. Only ticks without a box count toward the limit, so it stops
    // after about 250 × 20 ms = 5 s of idle polling.
    explicit BoxAnswerer(QMessageBox::StandardButton button) : button_(button) {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->button(button_)->click();
            } else if (++ticks_ > 250) {
                timer_.stop();
            }
        });
        timer_.start();
    }
    // Text of each answered box, in the order they were answered.
    QStringList texts;

  private:
    QMessageBox::StandardButton button_;
    QTimer timer_;
    int ticks_ = 0;
};

// Keeps the program's windows of type T. qobject_cast needs T to carry Q_OBJECT.
template <class T>
QList<T*> windowsOf(const SkyquillApp& app) {
    QList<T*> out;
    for (QWidget* w : app.windows())
        if (auto* t = qobject_cast<T*>(w))
            out << t;
    return out;
}

// Compares the whole action text, mnemonic ampersand included, as in "E&xit". It returns the first
// match, or null if none matches.
QAction* actionNamed(QWidget* window, const QString& text) {
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

}  // namespace

class SkyquillAppTest : public QObject {
    Q_OBJECT

  private:
    // Built with the test object, so XDG_RUNTIME_DIR points at a private folder for the whole run.
    // The second program started below is given the same path.
    test::PrivateRuntime runtime_;

    static QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  private slots:
    // Each case is in its own scope, so one program object is destroyed before the next is built
    // in the same folder.
    void commandLinesOpenTheirWindow() {
        TempDir dir;
        dir.write("x.hdb.d/a.eml", "Subject: inside\r\n\r\nbody\r\n");
        dir.write("skyquill_init.dat", "TO: ann@example.org\r\nTITLE: handed\r\n");
        {
            SkyquillApp app(dir.path());
            // A mail file on the command line opens only a message view, not a mailbox window.
            QVERIFY(app.start(composer::parseCommandLine({dir.file("x.hdb.d/a.eml")})));
            QCOMPARE(windowsOf<MessageView>(app).size(), 1);
            QCOMPARE(windowsOf<MailboxWindow>(app).size(), 0);
        }
        {
            SkyquillApp app(dir.path());
            QVERIFY(!app.start(composer::parseCommandLine({dir.file("missing.eml")})));
            QVERIFY(app.windows().isEmpty());
        }
        {
            SkyquillApp app(dir.path());
            // With no arguments a compose window opens, filled from skyquill_init.dat, and that
            // file is removed once it has been read.
            QVERIFY(app.start(composer::parseCommandLine({})));
            QList<ComposeWindow*> compose = windowsOf<ComposeWindow>(app);
            QCOMPARE(compose.size(), 1);
            QStringList texts;
            for (QLineEdit* e : compose[0]->findChildren<QLineEdit*>()) texts << e->text();
            QVERIFY2(texts.contains("ann@example.org") && texts.contains("handed"),
                     qPrintable(texts.join("|")));
            QVERIFY(!fileExists(dir.file("skyquill_init.dat")));
        }
    }

    // Positions are stored as left,top,right,bottom, while the expected values are
    // x,y,width,height. For example, 10,20,410,320 becomes 10,20,400,300.
    void windowPositionsAreKeptInsideTheScreen_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");  // "default", "corner" or "x,y,w,h"
        QTest::newRow("mailbox kept") << "WINPOSMAILBOX"
                                      << "10,20,410,320"
                                      << "10,20,400,300";
        QTest::newRow("view kept") << "WINPOSVIEW"
                                   << "30,40,530,440"
                                   << "30,40,500,400";
        QTest::newRow("not a rectangle") << "WINPOSMAILBOX"
                                         << "a,b"
                                         << "default";
        QTest::newRow("inverted") << "WINPOSVIEW"
                                  << "99999,99999,1,1"
                                  << "default";
        // The stored size of 400 × 300 is kept, but the window is moved into the bottom-right
        // corner of the work area.
        QTest::newRow("far away") << "WINPOSMAILBOX"
                                  << "5000,5000,5400,5300"
                                  << "corner";
        QTest::newRow("empty") << "WINPOSVIEW"
                               << ""
                               << "default";
    }

    void windowPositionsAreKeptInsideTheScreen() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        TempDir dir;
        std::string view = dir.write("m.eml", "Subject: x\r\n\r\nbody\r\n");
        ProfileFile settings(dir.file("skyquill.ini"));
        QVERIFY(settings.writeString("SETTING", gui::toStd(key), gui::toStd(stored)));
        SkyquillApp app(dir.path());
        QWidget* w = key == "WINPOSVIEW" ? static_cast<QWidget*>(app.openView(view, false))
                                         : app.openMailbox(dir.file("hinbox.hdx"));
        QVERIFY(w);
        QRect area = workArea();
        QRect want;
        // The default is the work area less a quarter on each side. For a 1920 × 1080 area at 0,0
        // that is 480,270,960,540. Subtracting twice the quarter keeps both margins equal when the
        // width or height is odd.
        if (expected == "default")
            want = QRect(area.x() + area.width() / 4, area.y() + area.height() / 4,
                         area.width() - 2 * (area.width() / 4), area.height() - 2 * (area.height() / 4));
        else if (expected == "corner")
            want = QRect(area.right() + 1 - 400, area.bottom() + 1 - 300, 400, 300);
        else {
            QStringList n = expected.split(',');
            want = QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
        }
        QCOMPARE(w->geometry(), want);
        QVERIFY(area.contains(w->geometry()));

        // Closing stores the window as left,top,right,bottom: 50 + 500 = 550 and 60 + 400 = 460.
        w->setGeometry(50, 60, 500, 400);
        w->close();
        QCOMPARE(settings.getString("SETTING", gui::toStd(key)), std::string("50,60,550,460"));
        QString show = key == "WINPOSVIEW" ? "CMDSHOWVIEW" : "CMDSHOWMAILBOX";
        // A window closed in its normal state stores 1; a maximized one stores 3, as the next test
        // shows.
        QCOMPARE(settings.getInt("SETTING", gui::toStd(show), 0), 1);
    }

    void maximizedWindowsComeBackMaximized() {
        TempDir dir;
        ProfileFile settings(dir.file("skyquill.ini"));
        QVERIFY(settings.writeString("SETTING", "CMDSHOWMAILBOX", "3"));
        SkyquillApp app(dir.path());
        MailboxWindow* w = app.openMailbox(dir.file("hinbox.hdx"));
        // QTRY_VERIFY because the window system applies the maximize later, not inside
        // openMailbox.
        QTRY_VERIFY(w->isMaximized());
        w->close();
        QCOMPARE(settings.getInt("SETTING", "CMDSHOWMAILBOX", 0), 3);
    }

    // The reply is opened from the message view, but Exit is triggered from the mailbox window.
    // Answering Yes keeps the reply as a draft in smdata0.txt, and then every window closes.
    void exitAsksEveryComposeWindowInEveryMode() {
        TempDir dir;
        std::string mail =
            dir.write("m.eml", "From: Ann <ann@example.org>\r\nSubject: Plans\r\n\r\nbody\r\n");
        QVERIFY(store::AppendEmlFile(dir.file("hinbox.hdx"), mail));
        SkyquillApp app(dir.path());
        MailboxWindow* box = app.openMailbox(dir.file("hinbox.hdx"));
        MessageView* view = app.openView(mail, false);
        QVERIFY(box && view);
        view->reply();
        QCOMPARE(windowsOf<ComposeWindow>(app).size(), 1);
        QAction* exitAction = actionNamed(box, "E&xit");
        QVERIFY(exitAction);
        // Created before trigger(), because the question box opens and runs modally inside that
        // call.
        BoxAnswerer yes(QMessageBox::Yes);
        exitAction->trigger();
        // The box text is compared exactly as the program shows it.
        QCOMPARE(yes.texts, QStringList{"Do you want to this massage temporarily?"});
        QVERIFY(readAll(dir.file("smdata0.txt")).find("TITLE: RE: Plans") != std::string::npos);
        QTRY_VERIFY(app.windows().isEmpty());
    }

    // This process holds the mailbox-mode lock, so the second program acts as a second start. It
    // hands the mailbox over and exits with 0, and the first window switches to it and is
    // restored.
    void aSecondMailboxStartRaisesTheFirst() {
        TempDir dir;
        QVERIFY(store::AppendEmlFile(dir.file("other.hdx"),
                                     dir.write("m.eml", "Subject: elsewhere\r\n\r\nx\r\n")));
        std::unique_ptr<InstanceLock> first = InstanceLock::tryAcquire(composer::kMailboxModeLock);
        QVERIFY(first);
        SkyquillApp app(dir.path());
        MailboxWindow* w = app.openMailbox(dir.file("hinbox.hdx"));
        w->showMinimized();
        QTRY_VERIFY(w->isMinimized());

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The same home and runtime folder let the second program find this one; the offscreen
        // platform keeps it from needing a display.
        env.insert("VIVORIZUD_HOME", gui::qs(dir.path()));
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        // The argument names other.hdb, and the window is expected to show other.hdx.
        second.start(VIV_SKYQUILL_PROGRAM, {gui::qs(dir.file("other.hdb"))});
        QVERIFY(second.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // QTRY_COMPARE because the handover arrives through this process's event loop after the
        // second program has exited.
        QTRY_COMPARE(w->currentMailbox(), dir.file("other.hdx"));
        QTRY_VERIFY(!w->isMinimized());
        QCOMPARE(w->model()->rowCount(), 1);
    }
};

QTEST_MAIN(SkyquillAppTest)
#include "SkyquillAppTest.moc"
