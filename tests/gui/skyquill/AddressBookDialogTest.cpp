// The address book dialog: the book as a checkable list, the recipients it
// gives the compose window, add, edit, delete and sorting, and what is saved.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "common/GuiTest.h"
#include "common/ModalAnswers.h"
#include "composer/AddressBookFile.h"
#include "composer/ComposeForm.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "skyquill/lib/compose/AddressBookDialog.h"
#include "skyquill/lib/compose/AddressEntryDialog.h"
#include "skyquill/lib/compose/ComposeWindow.h"

using viv::composer::AddressEntry;
using viv::guitest::ModalAnswers;
using viv::guitest::ProgramFolder;
using viv::skyquill::AddressBookDialog;

namespace {

// Collects the display text of column c for every row, in model row order, which follows any sort
// applied by a header click.
QStringList column(QTableView* view, int c) {
    QStringList texts;
    for (int r = 0; r < view->model()->rowCount(); ++r) texts << view->model()->index(r, c).data().toString();
    return texts;
}

// Fills the Address dialog the way a user does and presses OK.
ModalAnswers::Answer fillEntry(QString name, QString address, QString group) {
    // The values are captured by copy, so the answer can run after fillEntry has returned. A
    // dialog of the wrong type fails the test through QVERIFY, which returns only from this
    // lambda.
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<viv::skyquill::AddressEntryDialog*>(w);
        QVERIFY(dialog);
        // The fields are found by object name, so the dialog's name, address and group widgets
        // must keep those names.
        dialog->findChild<QLineEdit*>("name")->setText(name);
        dialog->findChild<QLineEdit*>("address")->setText(address);
        // A group name not yet in the book, such as family below, is entered the same way.
        dialog->findChild<QComboBox*>("group")->setCurrentText(group);
        dialog->accept();
    };
}

// Makes the row current and presses Space, which toggles that row's check box as a user's key
// press would.
void check(QTableView* view, int row) {
    view->setCurrentIndex(view->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Space);
}

}  // namespace

// Each private slot is a test run on a fresh program folder that holds the same three-entry book.
class AddressBookDialogTest : public QObject {
    Q_OBJECT

  private:
    // Created in init and deleted in cleanup, so no test sees another test's changes.
    ProgramFolder* folder_ = nullptr;

    // Groups are stored by index in skyquill.ini, friend as 0 and work as 1, and each entry refers
    // to its group by that index. The third entry has no address.
    void makeBook() {
        QVERIFY(viv::writeFileAtomically(folder_->file("skyquill.ini"),
                                         "[Group]\nGroupStr0=friend\nGroupStr1=work\n"));
        QVERIFY(viv::composer::saveAddressBook(
            folder_->path(),
            {{"Bob", "bob@example.org", 1}, {"alice", "alice@example.org", 0}, {"Nameless", "", 0}}));
    }
    // Returns the book as it now is on disk. A failed read gives an empty list, which the size
    // checks then catch.
    std::vector<AddressEntry> saved() const {
        auto book = viv::composer::readAddressBook(folder_->path());
        return book ? *book : std::vector<AddressEntry>{};
    }

  private slots:
    void init() {
        folder_ = new ProgramFolder;
        makeBook();
    }
    void cleanup() { delete folder_; }

    // Rows keep the file's order, and the group column shows names looked up in the ini, so Bob's
    // index 1 shows as work.
    void listShowsTheBook() {
        AddressBookDialog dialog(folder_->path());
        dialog.show();
        auto* view = dialog.findChild<QTableView*>("addressList");
        for (int c = 0; c < 3; ++c)
            QCOMPARE(view->model()->headerData(c, Qt::Horizontal).toString(),
                     (QStringList{"Name", "E-mail", "Group"})[c]);
        QCOMPARE(column(view, 0), (QStringList{"Bob", "alice", "Nameless"}));
        QCOMPARE(column(view, 1), (QStringList{"bob@example.org", "alice@example.org", ""}));
        QCOMPARE(column(view, 2), (QStringList{"work", "friend", "friend"}));
    }

    // The compose window opens the book dialog from its address button, and the answer checks
    // Nameless first and Bob second.
    void checkedRowsGoToTheToBox() {
        viv::skyquill::ComposeWindow window(folder_->path(),
                                            viv::composer::ComposeForm{"carol@example.org", "", "", ""});
        ModalAnswers answers({[](QWidget* w) {
            auto* dialog = qobject_cast<AddressBookDialog*>(w);
            QVERIFY(dialog);
            auto* view = dialog->findChild<QTableView*>("addressList");
            check(view, 2);
            check(view, 0);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        }});
        window.findChild<QPushButton*>("addressButton")->click();
        // Checked rows are appended after the existing To text in book order, not in the order
        // they were checked. An entry without an address is added by its name alone.
        QCOMPARE(window.findChild<QLineEdit*>("to")->text(),
                 QString("carol@example.org, Bob <bob@example.org>, Nameless"));
        // Choosing recipients leaves the saved book unchanged.
        QCOMPARE(saved().size(), size_t{3});
    }

    // Adds, edits and deletes rows, then checks that the file changes only once the dialog is
    // closed.
    void addEditDeleteAreSavedAtTheEnd() {
        AddressBookDialog dialog(folder_->path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* view = dialog.findChild<QTableView*>("addressList");
        auto* add = dialog.findChild<QPushButton*>("addButton");
        {
            ModalAnswers answers(
                {fillEntry("Carol", "carol@example.org", "family"), fillEntry("No address", "", "")});
            add->click();
            add->click();  // an entry without an address is not added
        }
        QCOMPARE(column(view, 0), (QStringList{"Bob", "alice", "Nameless", "Carol"}));
        QCOMPARE(column(view, 2).last(), QString("family"));

        {
            // A double click edits: the row moves to the end, its new group joins the list.
            ModalAnswers answers({[](QWidget* w) {
                QCOMPARE(w->findChild<QLineEdit*>("name")->text(), QString("Bob"));
                QCOMPARE(w->findChild<QComboBox*>("group")->currentText(), QString("work"));
                fillEntry("Robert", "bob@example.org", "club")(w);
            }});
            // The centre of Bob's e-mail cell, at row 0 and column 1.
            QRect cell = view->visualRect(view->model()->index(0, 1));
            // The press of a double click comes first, as from a real mouse.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        }
        // Bob, edited to Robert, has moved to the end.
        QCOMPARE(column(view, 0), (QStringList{"alice", "Nameless", "Carol", "Robert"}));
        // The new group name reaches the ini while the dialog is still open, as the third group
        // string.
        QCOMPARE(viv::ProfileFile(folder_->file("skyquill.ini")).getString("Group", "GroupStr2"),
                 std::string("club"));

        {
            QStringList boxes;
            ModalAnswers answers({[&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                boxes << box->text();
                box->button(QMessageBox::Yes)->click();
            }});
            // Selects rows 0 and 2, alice and Carol, so one Delete removes two rows behind a
            // single question.
            view->selectionModel()->clearSelection();
            view->selectRow(0);
            view->selectionModel()->select(view->model()->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            dialog.findChild<QPushButton*>("deleteButton")->click();
            QCOMPARE(boxes, QStringList{"Are you sure you want to delete these items?"});
        }
        QCOMPARE(column(view, 0), (QStringList{"Nameless", "Robert"}));
        QCOMPARE(saved().size(), size_t{3});  // nothing is written before the dialog closes

        // Even Cancel writes the book. Afterwards only Nameless and Robert remain, and Robert
        // refers to group index 2.
        dialog.reject();
        std::vector<AddressEntry> book = saved();
        QCOMPARE(book.size(), size_t{2});
        QCOMPARE(book[0].name, std::string("Nameless"));
        QCOMPARE(book[1].name, std::string("Robert"));
        QCOMPARE(book[1].group, 2);
    }

    // Each click lands five pixels inside a section at half the header's height, and clicking a
    // section toggles the sort on that column.
    void headerClicksSort() {
        AddressBookDialog dialog(folder_->path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* view = dialog.findChild<QTableView*>("addressList");
        QHeaderView* header = view->horizontalHeader();
        auto clickHeader = [&](int section) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
        };
        clickHeader(0);
        // The ascending order is case-sensitive with capitals first, which gives Bob, Nameless,
        // alice.
        QCOMPARE(column(view, 0), (QStringList{"Bob", "Nameless", "alice"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // A second click on the same section reverses the order.
        clickHeader(0);
        QCOMPARE(column(view, 0), (QStringList{"alice", "Nameless", "Bob"}));
        clickHeader(1);
        // Sorting by e-mail puts the empty address first.
        QCOMPARE(column(view, 1), (QStringList{"", "alice@example.org", "bob@example.org"}));
        dialog.accept();
        // The book is saved in the order the view was last sorted, by e-mail ascending: Nameless,
        // alice, Bob.
        QCOMPARE(saved()[1].name, std::string("alice"));  // the sorted order is saved
    }

    // The book keeps 34 bytes of a name and 99 of an address: the fields stop
    // there, never inside a character.
    void entryFieldsStopAtTheStoredSize_data() {
        // Eleven three-byte characters take 33 bytes; a twelfth would end at byte 36, past 34, so
        // it is refused.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("ASCII") << QString(40, 'n') << QString(34, 'n');
        QTest::newRow("three-byte characters") << QString(12, QChar(0xD55C)) << QString(11, QChar(0xD55C));
    }
    void entryFieldsStopAtTheStoredSize() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        // An empty row in a dialog that offers only friend, so the group comes back as friend
        // without being chosen.
        viv::skyquill::AddressEntryDialog dialog({"friend"}, viv::composer::AddressRow{});
        dialog.show();
        auto* name = dialog.findChild<QLineEdit*>("name");
        for (QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
        // Each character is sent as its own key event, so the limit is applied while typing and
        // the extra characters never appear.
        QCOMPARE(name->text(), kept);
        dialog.accept();
        QCOMPARE(dialog.row().name, kept.toStdString());
        QCOMPARE(dialog.row().group, std::string("friend"));
    }
};

VIV_GUI_TEST_MAIN(AddressBookDialogTest)

#include "AddressBookDialogTest.moc"
