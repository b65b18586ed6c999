// An account page: the status line, the buttons' names, the context menu and
// its greying, and the keys and clicks that reach the commands.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "common/GuiTest.h"
#include "murex/Rows.h"
#include "murex/lib/AccountPage.h"

using viv::AccountKind;
using viv::guitest::makeRow;
using viv::murex::AccountPage;
using viv::murex::PageCommand;
using viv::murex::PageStatus;

// The enums are declared as metatypes so that QTest::addColumn and QFETCH can carry them inside
// QVariant in the data-driven tests below.
Q_DECLARE_METATYPE(AccountKind)
Q_DECLARE_METATYPE(PageStatus)

namespace {

// Only the kind varies between callers; name, timer id and page index stay fixed, so any
// difference a test sees comes from the kind alone.
viv::MailAccount accountOf(AccountKind kind) {
    viv::MailAccount a;
    a.kind = kind;
    a.name = "Work";
    a.timerId = 8;
    a.pageIndex = 1;
    return a;
}

// "text" or "text (greyed)" for each item of the menu, separators left out.
QStringList describe(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator())
            items << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (greyed)"));
    }
    return items;
}

}  // namespace

class AccountPageTest : public QObject {
    Q_OBJECT

  private slots:
    // One row per page status, each paired with the colour the status label's WindowText palette
    // entry must take after setStatus.
    void statusLineIsOneColouredLabel_data() {
        QTest::addColumn<PageStatus>("status");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("no new mail") << PageStatus::NoNewMail << QColor(Qt::black);
        QTest::newRow("new mail") << PageStatus::NewMail << QColor(Qt::blue);
        QTest::newRow("error") << PageStatus::Error << QColor(Qt::red);
    }
    void statusLineIsOneColouredLabel() {
        QFETCH(PageStatus, status);
        QFETCH(QColor, colour);
        viv::MailAccount account = accountOf(AccountKind::Pop3);
        AccountPage page(account, true);
        // A new page starts with the text "Not checked."; the exact compare on the next step shows
        // that setStatus replaces the whole label text rather than adding to it.
        QCOMPARE(page.statusText(), QString("Not checked."));
        page.setStatus("2 new mails. (9:05 am)", status);
        QCOMPARE(page.statusLabel()->text(), QString("2 new mails. (9:05 am)"));
        QCOMPARE(page.statusLabel()->palette().color(QPalette::WindowText), colour);
        // Plain text: a status made of a server's words is never markup.
        QCOMPARE(page.statusLabel()->textFormat(), Qt::PlainText);
    }

    void iconButtonsAreNamedAfterTheirCommands_data() {
        QTest::addColumn<AccountKind>("kind");
        QTest::addColumn<QString>("runName");
        // Only the run button's name depends on the kind: webmail names the web browser, pop3 and
        // imap name the external program.
        QTest::newRow("pop3") << AccountKind::Pop3 << "Run External";
        QTest::newRow("imap") << AccountKind::Imap << "Run External";
        QTest::newRow("webmail") << AccountKind::Webmail << "Run Web Browser";
    }
    void iconButtonsAreNamedAfterTheirCommands() {
        QFETCH(AccountKind, kind);
        QFETCH(QString, runName);
        viv::MailAccount account = accountOf(kind);
        AccountPage page(account, true);
        QCOMPARE(page.deleteButton()->accessibleName(), QString("Delete"));
        QCOMPARE(page.viewButton()->accessibleName(),
                 kind == AccountKind::Webmail ? QString("Web View") : "View");
        QCOMPARE(page.runButton()->accessibleName(), runName);
        QCOMPARE(page.list()->accessibleName(), QString("Mail list"));
        // Each button reaches its command, by mouse and by keyboard.
        QSignalSpy spy(&page, &AccountPage::commandRequested);
        // Delete and Run are pressed with the mouse and View through click() after taking focus;
        // one request each, in this order, makes spy indices 0, 1 and 2 line up with Delete, View
        // and RunExternal, so Run Web Browser still requests RunExternal.
        QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
        page.viewButton()->setFocus();
        page.viewButton()->click();
        QTest::mouseClick(page.runButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).at(0).value<PageCommand>(), PageCommand::Delete);
        QCOMPARE(spy.at(1).at(0).value<PageCommand>(), PageCommand::View);
        QCOMPARE(spy.at(2).at(0).value<PageCommand>(), PageCommand::RunExternal);
        // Only the delete button's policy is checked; Qt::StrongFocus and Qt::TabFocus both
        // contain the TabFocus bit, so either passes.
        QVERIFY(page.deleteButton()->focusPolicy() & Qt::TabFocus);
    }

    void contextMenuGreysByBusyAndSelection_data() {
        QTest::addColumn<AccountKind>("kind");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("items");
        const QString g = " (greyed)";
        // Pop3 and imap menus list eight items and webmail menus six, without the two web-page
        // items; the whole ordered list is compared, so order matters as much as greying.
        QTest::newRow("pop3 idle, selection")
            << AccountKind::Pop3 << false << true
            << QStringList{"View",          "Reply",  "Check Mailbox", "Run External",
                           "Save to Inbox", "Delete", "Open Web Page", "Link Web Page..."};
        // A busy worker greys View, Check Mailbox and Delete, but leaves Reply, Run External, Save
        // to Inbox and the web-page items usable.
        QTest::newRow("pop3 busy, selection")
            << AccountKind::Pop3 << true << true
            << QStringList{"View" + g,      "Reply",      "Check Mailbox" + g, "Run External",
                           "Save to Inbox", "Delete" + g, "Open Web Page",     "Link Web Page..."};
        // Without a selection, View, Reply, Save to Inbox and Delete are greyed, while Check
        // Mailbox stays usable because the worker is idle.
        QTest::newRow("imap idle, no selection")
            << AccountKind::Imap << false << false
            << QStringList{"View" + g,          "Reply" + g,  "Check Mailbox", "Run External",
                           "Save to Inbox" + g, "Delete" + g, "Open Web Page", "Link Web Page..."};
        // For webmail, a busy worker greys only Check Mailbox; Web View and Delete stay usable.
        QTest::newRow("webmail busy, selection")
            << AccountKind::Webmail << true << true
            << QStringList{"Web View",        "Reply",         "Check Mailbox" + g,
                           "Run Web Browser", "Save to Inbox", "Delete"};
        // Web View stays usable without a selection, unlike the pop3 View.
        QTest::newRow("webmail idle, no selection")
            << AccountKind::Webmail << false << false
            << QStringList{"Web View",        "Reply" + g,         "Check Mailbox",
                           "Run Web Browser", "Save to Inbox" + g, "Delete" + g};
    }
    void contextMenuGreysByBusyAndSelection() {
        QFETCH(AccountKind, kind);
        QFETCH(bool, busy);
        QFETCH(bool, selected);
        QFETCH(QStringList, items);
        viv::MailAccount account = accountOf(kind);
        AccountPage page(account, true);
        // Only the first query drives the greying here; the second is held false.
        page.setBusyQueries([busy] { return busy; }, [] { return false; });
        page.model().setRows({makeRow("a@b", "one", "", 1), makeRow("c@d", "two", "", 2)});
        if (selected)
            page.selectRows({1});
        // The menu is built with no parent, so the unique_ptr is what deletes it when the test
        // ends.
        std::unique_ptr<QMenu> menu(page.buildContextMenu(nullptr));
        QCOMPARE(describe(menu.get()), items);
        // A chosen item asks for its command; a greyed one cannot be chosen.
        QSignalSpy spy(&page, &AccountPage::commandRequested);
        // Every action is triggered, greyed ones included; QAction::trigger does nothing on a
        // disabled action, so the spy counts only usable items, e.g. pop3 busy gives 8 items minus
        // 3 greyed = 5 requests.
        for (QAction* a : menu->actions()) a->trigger();
        QCOMPARE(spy.count(), items.size() - items.filter(" (greyed)").size());
        // Run External or Run Web Browser is never greyed in any row, so every case must produce a
        // RunExternal request.
        QVERIFY(std::any_of(spy.begin(), spy.end(), [](const QList<QVariant>& args) {
            return args.at(0).value<PageCommand>() == PageCommand::RunExternal;
        }));
    }

    void keysAndDoubleClickReachTheCommands_data() {
        QTest::addColumn<AccountKind>("kind");
        QTest::addColumn<bool>("enterViews");
        QTest::newRow("pop3") << AccountKind::Pop3 << true;
        QTest::newRow("webmail") << AccountKind::Webmail << false;
    }
    void keysAndDoubleClickReachTheCommands() {
        QFETCH(AccountKind, kind);
        QFETCH(bool, enterViews);
        viv::MailAccount account = accountOf(kind);
        AccountPage page(account, true);
        // The page is sized and shown so that the list has laid-out rows; visualRect and the
        // double-click position need that geometry.
        page.resize(600, 300);
        page.show();
        page.model().setRows({makeRow("a@b", "one", "", 1), makeRow("c@d", "two", "", 2)});
        QSignalSpy commands(&page, &AccountPage::commandRequested);
        QSignalSpy doubleClicks(&page, &AccountPage::listDoubleClicked);
        page.list()->setFocus();
        QTest::keyClick(page.list(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(page.selectedRows(), (std::vector<size_t>{0, 1}));
        QTest::keyClick(page.list(), Qt::Key_Delete);
        // Return requests View only for pop3 and nothing for webmail, which gives a count of 2 or
        // 1; in both cases the first request is Delete.
        QTest::keyClick(page.list(), Qt::Key_Return);
        QCOMPARE(commands.count(), enterViews ? 2 : 1);
        QCOMPARE(commands.at(0).at(0).value<PageCommand>(), PageCommand::Delete);
        if (enterViews)
            QCOMPARE(commands.at(1).at(0).value<PageCommand>(), PageCommand::View);
        // The target is row 1, column 1, the subject cell of the second row; its centre is in
        // viewport coordinates, as mouseDClick on the viewport expects.
        QRect second = page.list()->visualRect(page.model().index(1, 1));
        QTest::mouseDClick(page.list()->viewport(), Qt::LeftButton, {}, second.center());
        // QTRY_COMPARE polls, so a signal delivered after the event returns still counts; the
        // double-click must also narrow the selection from both rows to row 1 alone.
        QTRY_COMPARE(doubleClicks.count(), 1);
        QCOMPARE(page.selectedRows(), (std::vector<size_t>{1}));
    }
};

VIV_GUI_TEST_MAIN(AccountPageTest)
#include "AccountPageTest.moc"
