// The list of an account page: columns, row images, the size and date texts,
// sorting by value, sorting refused while the rows are in use, and rows no
// list should choke on.
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <ctime>

#include "checker/MailItemBuilder.h"
#include "common/GuiTest.h"
#include "murex/Rows.h"
#include "murex/lib/AccountPage.h"
#include "murex/lib/IconSet.h"
#include "murex/lib/MailListModel.h"

using viv::ListColumn;
using viv::MailListItem;
using viv::MailRowImage;
using viv::guitest::makeRow;
using viv::guitest::rawRow;
using viv::murex::AccountPage;
using viv::murex::MailListModel;

// Lets QTest data columns and QFETCH carry MailRowImage values.
Q_DECLARE_METATYPE(MailRowImage)

namespace {

// Local noon of today, so that a mail three hours earlier is "today" whatever
// the time zone.
std::time_t todayNoon() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Only the clock fields change, so mktime converts back to noon of the same local date.
    tm.tm_hour = 12;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    return std::mktime(&tm);
}

std::string dateHeader(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    // %z writes the local offset, so the model must turn the header back into the same local clock
    // time; e.g. noon minus 3 h plus 300 s reads as 09:05:00.
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S %z", &tm);
    return buf;
}

// data() without a role reads the display text, which is what the list paints.
QString shown(const MailListModel& m, int row, int column) {
    return m.data(m.index(row, column)).toString();
}

QStringList subjects(const MailListModel& m) {
    QStringList s;
    for (int r = 0; r < m.rowCount(); ++r) s << shown(m, r, 1);
    return s;
}

viv::MailAccount pop3Account() {
    viv::MailAccount a;
    a.kind = viv::AccountKind::Pop3;
    a.name = "Home";
    a.timerId = 7;
    a.pageIndex = 1;
    return a;
}

}  // namespace

class MailListTest : public QObject {
    Q_OBJECT

  private slots:
    void columnsHaveTheirTitlesAndWidths() {
        viv::MailAccount account = pop3Account();
        AccountPage page(account, true);
        QHeaderView* header = page.list()->header();
        const QStringList titles = {"From", "Subject", "Date", "Size"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(page.model().headerData(i, Qt::Horizontal).toString(), titles[i]);
        // Default widths for From, Subject, Date and Size, in that order.
        QCOMPARE(page.columnWidths(), (std::vector<int>{90, 200, 70, 45}));
        QCOMPARE(header->count(), 4);
        // Size is right-aligned, in the header and the rows.
        page.model().setRows({makeRow("a@b", "s", "", 10)});
        auto align =
            page.model().data(page.model().index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>();
        QVERIFY(align & Qt::AlignRight);
        // A stored COLUMN replaces the widths it names.
        account.columnWidths = "120,,110";
        AccountPage stored(account, true);
        QCOMPARE(stored.columnWidths(), (std::vector<int>{120, 200, 110, 45}));
    }

    void rowsShowTheirImage_data() {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("attachments");
        QTest::addColumn<MailRowImage>("image");
        QTest::newRow("new") << true << false << MailRowImage::New;
        QTest::newRow("seen") << false << false << MailRowImage::Seen;
        QTest::newRow("new with attachments") << true << true << MailRowImage::NewWithAttachments;
        QTest::newRow("seen with attachments") << false << true << MailRowImage::SeenWithAttachments;
    }
    void rowsShowTheirImage() {
        QFETCH(bool, isNew);
        QFETCH(bool, attachments);
        QFETCH(MailRowImage, image);
        MailListModel model;
        model.setRows({makeRow("a@b", "s", "", 10, isNew, attachments)});
        auto icon = model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>();
        QVERIFY(!icon.isNull());
        // Equal cache keys mean the model hands back IconSet's own icon or a copy of it, not just
        // one that looks the same.
        QCOMPARE(icon.cacheKey(), viv::murex::IconSet::listImage(image).cacheKey());
        // Only the first column has a picture.
        QVERIFY(!model.data(model.index(0, 1), Qt::DecorationRole).isValid());
    }

    void sizesAndDatesReadAsTheListWrites_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("sizeText");
        // Below 1024 bytes the plain count is shown; 1024/1024 gives 1.0K; 1048575/1024 = 1023.999
        // shows as 1024.0K at one decimal, because M only starts at exactly 1048576 = 1.0M.
        QTest::newRow("1023") << qint64(1023) << "1023";
        QTest::newRow("1024") << qint64(1024) << "1.0K";
        QTest::newRow("1048575") << qint64(1048575) << "1024.0K";
        QTest::newRow("1048576") << qint64(1048576) << "1.0M";
    }
    void sizesAndDatesReadAsTheListWrites() {
        QFETCH(qint64, bytes);
        QFETCH(QString, sizeText);
        std::time_t noon = todayNoon();
        MailListModel model;
        model.setRows({makeRow("a@b", "today", dateHeader(noon - 3 * 3600 + 300), bytes, true, false, noon),
                       makeRow("a@b", "old", "Thu, 24 Feb 2011 10:00:00 +0000", bytes, true, false, noon),
                       makeRow("a@b", "bad", "not a date", bytes, true, false, noon)});
        // All three rows carry the same byte count, so checking the first covers the size text;
        // the dates then show the time for today, year.month.day for an older date, and 00:00:00
        // for one that cannot be read.
        QCOMPARE(shown(model, 0, 3), sizeText);
        QCOMPARE(shown(model, 0, 2), QString("09:05:00"));
        QCOMPARE(shown(model, 1, 2), QString("2011.02.24"));
        QCOMPARE(shown(model, 2, 2), QString("00:00:00"));
    }

    void headerClicksSortByValue_data() {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QStringList>("order");
        // Sizes 800, 9.5K and 10.0M: as text "9.5K" would come first.
        QTest::newRow("size descending") << QList<int>{3} << QStringList{"big", "mid", "small"};
        QTest::newRow("size twice") << QList<int>{3, 3} << QStringList{"small", "mid", "big"};
        // Today's time against older dates: the time of today is the newest.
        QTest::newRow("date descending") << QList<int>{2} << QStringList{"mid", "big", "small"};
        QTest::newRow("subject descending, then ascending")
            << QList<int>{1, 1} << QStringList{"big", "mid", "small"};
        // Two subject clicks leave the direction ascending, so the following Size click also sorts
        // ascending: small, mid, big.
        QTest::newRow("another column keeps the direction")
            << QList<int>{1, 1, 3} << QStringList{"small", "mid", "big"};
        // Senders a@x (big), b@x (small) and c@x (mid), sorted descending, give mid, small, big.
        QTest::newRow("from") << QList<int>{0} << QStringList{"mid", "small", "big"};
    }
    void headerClicksSortByValue() {
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, order);
        std::time_t noon = todayNoon();
        viv::MailAccount account = pop3Account();
        AccountPage page(account, true);
        page.resize(600, 300);
        page.show();
        page.model().setRows(
            {makeRow("b@x", "small", "", 800, true, false, noon),
             makeRow("c@x", "mid", dateHeader(noon - 3600), 9728, true, false, noon),
             makeRow("a@x", "big", "Thu, 24 Feb 2011 10:00:00 +0000", 10485760, true, false, noon)});
        QHeaderView* header = page.list()->header();
        // Each click lands 5 pixels inside a section's left edge at half the header height, in
        // viewport coordinates; this is why the page is resized and shown first.
        for (int section : clicks)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
        QCOMPARE(subjects(page.model()), order);
    }

    void sortIsRefusedWhileTheRowsAreInUse_data() {
        QTest::addColumn<bool>("accountBusy");
        QTest::addColumn<bool>("selectionInUse");
        QTest::addColumn<bool>("sorted");
        QTest::newRow("free") << false << false << true;
        QTest::newRow("account busy") << true << false << false;
        QTest::newRow("selection in use") << false << true << false;
    }
    void sortIsRefusedWhileTheRowsAreInUse() {
        QFETCH(bool, accountBusy);
        QFETCH(bool, selectionInUse);
        QFETCH(bool, sorted);
        viv::MailAccount account = pop3Account();
        AccountPage page(account, true);
        // Here the second query is the one that blocks sorting; the first is held false.
        page.setBusyQueries([] { return false; }, [accountBusy] { return accountBusy; });
        page.model().setRows({makeRow("a", "one", "", 1), makeRow("b", "two", "", 2)});
        page.model().setSelectionInUse(selectionInUse);
        // Emitting sectionClicked directly needs no geometry, so this page is never shown; sizes 1
        // and 2 sorted descending give "two", "one".
        emit page.list()->header()->sectionClicked(3);
        QCOMPARE(subjects(page.model()), sorted ? QStringList({"two", "one"}) : QStringList({"one", "two"}));
        // A refused sort must also leave no sort column recorded, not only keep the row order.
        QCOMPARE(page.model().page().sortOrder.column.has_value(), sorted);
    }

    void hostileTextsAreShownAsOneBoundedLine() {
        viv::MailAccount account = pop3Account();
        AccountPage page(account, true);
        page.resize(600, 300);
        page.show();
        // 64 KiB of one letter in every field exercises the cap on shown characters.
        std::string huge(64 * 1024, 'x');
        // Carriage return, line feed, tab, 0x01, escape and 0x7F; the loop below accepts no code
        // below 0x20 and none equal to 0x7F.
        std::string controls = "line1\r\nline2\ttab\x01\x1b[31mred\x7f";
        std::string rtl =
            "\xE2\x80\x8F\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xAE"
            "evil.exe";
        page.model().setRows({rawRow(huge, huge, huge, huge), rawRow(controls, controls, "", ""),
                              rawRow(rtl, rtl, "\xFF\xFE", "\xC3")});
        for (int r = 0; r < page.model().rowCount(); ++r) {
            for (int c = 0; c < 4; ++c) {
                QString text = shown(page.model(), r, c);
                QVERIFY(text.size() <= MailListModel::kMaxShownChars);
                for (QChar ch : text)
                    QVERIFY2(ch.unicode() >= 0x20 && ch.unicode() != 0x7F, qPrintable(text));
            }
        }
        // The third row's subject must still begin with QChar 0x200F after cleaning; the
        // control-code check allows it because it is above 0x20.
        QVERIFY(shown(page.model(), 2, 1).startsWith(QChar(0x200F)));
        // grab() paints the whole page, so drawing these rows must succeed.
        QVERIFY(!page.grab().isNull());
    }

    void aHundredThousandMailsCanBeListedSelectedAndSorted() {
        viv::MailAccount account = pop3Account();
        AccountPage page(account, true);
        page.resize(600, 400);
        page.show();
        std::vector<MailListItem> rows;
        rows.reserve(100000);
        // 7919 shares no factor with 100000 = 2^5·5^5, so as i runs through 0..99999 each size
        // from 0 to 99999 occurs exactly once; the largest product, 99999 × 7919 ≈ 7.9e8, fits in
        // int.
        for (int i = 0; i < 100000; ++i) {
            // i % 977 repeats 977 senders, so the From column holds many equal keys.
            MailListItem r =
                rawRow("sender" + std::to_string(i % 977), "subject " + std::to_string(i), "2011.02.24", "");
            viv::setListSize(r, (i * 7919) % 100000);
            r.uid = std::to_string(i);
            rows.push_back(std::move(r));
        }
        page.model().setRows(std::move(rows));
        QCOMPARE(page.model().rowCount(), 100000);
        page.list()->setFocus();
        QTest::keyClick(page.list(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(page.selectedRows().size(), size_t(100000));
        // Ctrl+A over every row must be reported as the whole list rather than as 100000 separate
        // rows.
        QCOMPARE(page.model().selectionOf(page.selectedRows()).wholeList, true);
        emit page.list()->header()->sectionClicked(3);
        // After one Size click, sorting descending, the single 99999-byte row comes first;
        // value_or(-1) turns a row without a size into a failed compare.
        QCOMPARE(page.model().row(0).sizeBytes.value_or(-1), int64_t{99999});
        page.list()->scrollToBottom();
        QVERIFY(!page.grab().isNull());
    }
};

VIV_GUI_TEST_MAIN(MailListTest)
#include "MailListTest.moc"
