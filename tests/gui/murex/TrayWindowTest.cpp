// The report window (where it opens, how it is hidden, its tabs) and the tray
// icon's menu.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "common/GuiTest.h"
#include "murex/lib/AccountPage.h"
#include "murex/lib/TrayIcon.h"
#include "murex/lib/TrayWindow.h"

using viv::WindowPlacement;
using viv::murex::TrayCommand;
using viv::murex::TrayIcon;
using viv::murex::TrayWindow;

// Each private slot is a test, and a slot ending in _data supplies the rows for the test of the
// same name without that suffix.
class TrayWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // The rows give a stored place and size, and the geometry expected in a usable area of 1280 x
    // 770; -1 marks a coordinate that was never stored. With no stored place the window sits on
    // the bottom, 20 pixels from the right edge: x = 1280 - 469 - 20 = 791 and y = 770 - 362 =
    // 408.
    void opensWhereTheStoredPlaceAllows_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("expected");
        // A usable area of 1280 x 770 (a 30-pixel panel below).
        QTest::newRow("defaults: bottom right")
            << -1 << -1 << 469 << 362 << QRect(1280 - 469 - 20, 770 - 362, 469, 362);
        // An X far past the right edge falls back to the default x of 791, while the Y of 100 is
        // kept.
        QTest::newRow("STARTX=5000") << 5000 << 100 << 469 << 362 << QRect(1280 - 469 - 20, 100, 469, 362);
        // A far negative X also ends at 791, so an out-of-range X on either side gets the default
        // column rather than being pushed to the nearest edge.
        QTest::newRow("STARTX=-99999") << -99999 << 100 << 469 << 362 << QRect(791, 100, 469, 362);
        // Together with the next row this marks the bottom limit: a Y of 720 is kept, and 721 is
        // replaced by the bottom-aligned 408.
        QTest::newRow("STARTY beyond the bottom")
            << 10 << 721 << 469 << 362 << QRect(10, 770 - 362, 469, 362);
        // A top-left corner of (1230, 720) is kept even though the 500 x 300 window runs past the
        // area, so only the corner is tested. Here 1230 is 50 pixels inside the right edge, just
        // as 720 is from the bottom.
        QTest::newRow("just inside") << 1230 << 720 << 500 << 300 << QRect(1230, 720, 500, 300);
        // A stored size below the minimum is raised to 469 x 200, and the position stays as
        // stored.
        QTest::newRow("too small grows to the minimum") << 10 << 10 << 100 << 50 << QRect(10, 10, 469, 200);
    }
    void opensWhereTheStoredPlaceAllows() {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QRect, expected);
        // initialGeometry is called without a window, so the rule is checked on its own, apart
        // from whatever screen the test platform reports.
        QCOMPARE(TrayWindow::initialGeometry(WindowPlacement{x, y, width, height}, QRect(0, 0, 1280, 770)),
                 expected);
    }

    // placeOnScreen records the place it was given, and placement() returns it unchanged so it can
    // be stored for the next start. The same window keeps the 469 x 200 minimum and has no frame.
    void placeIsKeptForTheNextStart() {
        TrayWindow window;
        window.placeOnScreen(WindowPlacement{20, 30, 500, 300});
        QCOMPARE(window.placement(), (WindowPlacement{20, 30, 500, 300}));
        QVERIFY(window.minimumWidth() >= 469 && window.minimumHeight() >= 200);
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    }

    // Four ways a user may dismiss the window, each of which is expected to have the same effect.
    void okEnterEscapeAndCloseOnlyAskToHide_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close request") << "close";
    }
    // The window is shown first, so that the clicks, keys and close request reach a visible
    // widget.
    void okEnterEscapeAndCloseOnlyAskToHide() {
        QFETCH(QString, how);
        TrayWindow window;
        window.show();
        QSignalSpy hide(&window, &TrayWindow::hideRequested);
        if (how == "ok")
            QTest::mouseClick(window.okButton(), Qt::LeftButton);
        else if (how == "enter")
            QTest::keyClick(&window, Qt::Key_Return);
        else if (how == "escape")
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            QVERIFY(!window.close());
        // Each of the four ways emits the signal exactly once.
        QCOMPARE(hide.count(), 1);
        // The program hides it; nothing closed it.
        QVERIFY(window.isVisible());
        // The OK button's accessible name is the plain word, with no mnemonic marker.
        QCOMPARE(window.okButton()->accessibleName(), QString("OK"));
        // Exit lets it close.
        window.allowClose();
        QVERIFY(window.close());
    }

    // Tab 0 is the fixed Alarm page, so account pages start at index 1. Both pageAt(0) and an
    // index past the last page give nullptr, and pageByTimerId finds a page by its account's timer
    // id.
    void pagesAreTabsMarkedForNewMail() {
        TrayWindow window;
        QCOMPARE(window.tabs()->tabText(0), QString("Alarm"));
        viv::MailAccount home;
        home.name = "Home & Work";
        home.timerId = 7;
        viv::MailAccount web;
        web.kind = viv::AccountKind::Webmail;
        web.name = "Web";
        web.timerId = 8;
        window.addAccountPage(home, true);
        window.addAccountPage(web, false);
        QCOMPARE(window.accountPageCount(), 2);
        QCOMPARE(window.pageByTimerId(8), window.pageAt(2));
        QCOMPARE(window.pageAt(1)->timerId(), 7);
        QVERIFY(window.pageAt(3) == nullptr && window.pageAt(0) == nullptr);
        // The tab shows the name as it is: "&" is no mnemonic.
        QCOMPARE(window.tabs()->tabText(1), QString("Home && Work"));
        // The new-mail image is set and cleared per page index, and it leaves the other pages
        // untouched.
        window.setNewMailImage(1, true);
        QVERIFY(window.hasNewMailImage(1));
        QVERIFY(!window.hasNewMailImage(2));
        window.setNewMailImage(1, false);
        QVERIFY(!window.hasNewMailImage(1));
        // Removing page 1 shifts the later page down, so the Web account's page is now at index 1.
        window.removeAccountPage(1);
        QCOMPARE(window.pageAt(1)->timerId(), 8);
    }

    // Separators are skipped, so the list holds only the item texts in menu order, each with its
    // mnemonic marker.
    void trayMenuHasItsItemsInOrder() {
        TrayIcon tray;
        QStringList items;
        for (QAction* a : tray.menu()->actions()) {
            if (!a->isSeparator())
                items << a->text();
        }
        QCOMPARE(items, (QStringList{"&About Vivorizud...", "&Open Homepage", "Check for &Upgrade...",
                                     "&Help", "&Time Synchronize", "Time Sync. &Setting...",
                                     "A&larm Setting...", "&Configuration...", "Inbox", "Send &Mail",
                                     "Show &Window", "Check &Now", "Slee&p", "E&xit"}));
        // Show Window is the menu's default action.
        QCOMPARE(tray.menu()->defaultAction(), tray.action(TrayCommand::ShowWindow));
        QSignalSpy chosen(&tray, &TrayIcon::command);
        // Triggering an action emits command once, carrying the matching TrayCommand.
        tray.action(TrayCommand::Exit)->trigger();
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).value<TrayCommand>(), TrayCommand::Exit);
        // Offscreen there is no tray: the icon is not added, and the program runs on.
        QVERIFY(!tray.add());
        QVERIFY(!tray.added());
    }

    // Four combinations of busy and sleeping. Busy alone decides which items are greyed, and
    // sleeping alone decides the text of the Sleep item.
    void trayMenuGreysWhileBusyAndOffersResumeWhileSleeping_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("sleeping");
        QTest::addColumn<QString>("sleepText");
        QTest::newRow("idle") << false << false << "Slee&p";
        QTest::newRow("busy") << true << false << "Slee&p";
        QTest::newRow("sleeping") << false << true << "&Resume";
        QTest::newRow("busy and sleeping") << true << true << "&Resume";
    }
    void trayMenuGreysWhileBusyAndOffersResumeWhileSleeping() {
        QFETCH(bool, busy);
        QFETCH(bool, sleeping);
        QFETCH(QString, sleepText);
        TrayIcon tray;
        tray.updateMenu(busy, sleeping);
        // Three items need an idle program and are greyed while busy, while the four checked next
        // stay enabled in every state.
        for (TrayCommand c : {TrayCommand::CheckNow, TrayCommand::CheckUpgrade, TrayCommand::TimeSync})
            QCOMPARE(tray.action(c)->isEnabled(), !busy);
        for (TrayCommand c :
             {TrayCommand::About, TrayCommand::ShowWindow, TrayCommand::Sleep, TrayCommand::Exit})
            QVERIFY(tray.action(c)->isEnabled());
        QCOMPARE(tray.action(TrayCommand::Sleep)->text(), sleepText);
    }

    // The tooltip is 18 ASCII bytes, 60 two-byte characters and a period, 139 bytes in all, which
    // is well past the limit.
    void tooltipIsCutToItsLimitAtACharacter() {
        TrayIcon tray;
        std::string name;
        for (int i = 0; i < 60; ++i) name += "\xC3\xA9";  // two bytes each
        tray.setTooltip("Checking mailbox X" + name + ".");
        QByteArray shown = tray.tooltip().toUtf8();
        // 18 + 54 * 2 bytes: the 55th character would end at byte 128.
        QCOMPARE(shown.size(), 126);
        QVERIFY(shown.startsWith("Checking mailbox X\xC3\xA9"));
        // The absence of a replacement character shows that the cut left no half character for
        // decoding to turn into one.
        QVERIFY(!tray.tooltip().contains(QChar(0xFFFD)));
    }
};

VIV_GUI_TEST_MAIN(TrayWindowTest)
#include "TrayWindowTest.moc"
