// The mailbox window: its list (columns, order, images, widths), sorting,
// Find, dropped files, every mailbox operation read back from the files, the
// refresh listener, viewing a mail and hostile mailboxes.
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTreeView>
#include <QtTest>
#include <deque>
#include <filesystem>

#include "SkyquillTestSupport.h"
#include "composer/MailboxInstance.h"
#include "platform/MailboxRefresh.h"
#include "platform/ProfileFile.h"
#include "qtsupport/QtText.h"
#include "skyquill/lib/MailboxModel.h"
#include "skyquill/lib/MailboxWindow.h"
#include "skyquill/lib/MessageView.h"
#include "skyquill/lib/SkyquillIcons.h"
#include "store/AppendEmlFile.h"
#include "store/MailListRows.h"
#include "store/MailboxFile.h"
#include "testing/TempDir.h"

using namespace viv;
using namespace viv::skyquill;
using viv::skyquill::test::readAll;

namespace {

// Answers the window's questions from a script and records what it was told.
class ScriptedUi : public MailboxUi {
  public:
    // The replies the window gets and the record of what it said, shared by reference with the
    // test so that changes made after a window opens still apply.
    struct Script {
        bool yes = true;
        // Each password prompt takes the next queued answer, and an empty queue answers as if the
        // user cancelled.
        std::deque<std::optional<std::string>> passwords;
        std::vector<std::string> emlFiles;
        std::optional<std::string> folder, repairSource, moveTarget, newName;
        std::optional<FindRequest> find;
        // Texts passed to show, to ask and to askPassword, in call order; tests check the latest
        // with back().
        std::vector<std::string> shown, asked, prompts;
        std::optional<store::MailboxInformation> info;
    };
    // Holds a reference, not a copy: the Script must outlive this object, which the fixture's
    // member script_ does.
    explicit ScriptedUi(Script& s) : s_(s) {}

    void show(const std::string& text, store::MessageIcon) override { s_.shown.push_back(text); }
    // Every question gets the same answer, so a test flips yes between calls to take both the
    // declined and the confirmed path.
    bool ask(const std::string& text, store::MessageIcon) override {
        s_.asked.push_back(text);
        return s_.yes;
    }
    std::optional<std::string> askPassword(const std::string& prompt) override {
        s_.prompts.push_back(prompt);
        if (s_.passwords.empty())
            return std::nullopt;
        auto p = s_.passwords.front();
        s_.passwords.pop_front();
        return p;
    }
    std::vector<std::string> chooseEmlFiles() override { return s_.emlFiles; }
    // The prompt argument is ignored; each chooser just returns whatever the test scripted, and
    // nullopt stands for a cancelled dialog.
    std::optional<std::string> chooseFolder(const std::string&) override { return s_.folder; }
    std::optional<std::string> chooseRepairSource(const std::string&) override { return s_.repairSource; }
    std::optional<std::string> chooseMoveTarget(const std::vector<std::string>&) override {
        return s_.moveTarget;
    }
    std::optional<std::string> askNewMailboxName() override { return s_.newName; }
    std::optional<FindRequest> askFind(const FindRequest&) override { return s_.find; }
    void showInformation(const store::MailboxInformation& info) override { s_.info = info; }

  private:
    Script& s_;
};

// Builds a minimal mail with CRLF line ends: From, Subject and Date headers, a blank line and the
// body.
std::string mailText(const std::string& from, const std::string& subject, const std::string& date,
                     const std::string& body = "Hello.\r\n", bool attachment = false) {
    // The attachment flag only adds a multipart Content-Type header; the body holds no parts,
    // which is enough to change the list's image.
    std::string type = attachment ? "Content-Type: multipart/mixed; boundary=\"B\"\r\n" : "";
    return "From: " + from + "\r\nSubject: " + subject + "\r\nDate: " + date + "\r\n" + type + "\r\n" + body;
}

}  // namespace

class MailboxWindowTest : public QObject {
    Q_OBJECT

  private:
    // Test runtime setup kept alive for the whole fixture.
    test::PrivateRuntime runtime_;
    std::unique_ptr<TempDir> dir_;
    ScriptedUi::Script script_;

    std::string folder() const { return dir_->path(); }
    // A mailbox is named by its .hdx index path; its data sits beside it as the .hdb file of the
    // same stem.
    std::string box(const std::string& stem) const { return dir_->file(stem + ".hdx"); }

    void add(const std::string& stem, const std::string& text) {
        // Each mail goes through a temporary file named in.eml, appended to the mailbox pair and
        // then removed, so every call can reuse the name.
        std::string eml = dir_->write("in.eml", text);
        QVERIFY(store::AppendEmlFile(box(stem), eml));
        ::unlink(eml.c_str());
    }
    // Three mails in the Inbox: Ann's (small, read), Bob's (8 KB, with an
    // attachment), Cid's (3 KB), in that order.
    void threeMails() {
        add("hinbox", mailText("Ann <ann@example.org>", "lunch plans", "Tue, 3 Mar 2020 10:00:00 +0000"));
        add("hinbox", mailText("bob@example.org", "Budget", "Mon, 2 Mar 2020 09:00:00 +0000",
                               std::string(8 * 1024, 'b'), true));
        add("hinbox", mailText("Cid <cid@example.org>", "after lunch", "Wed, 4 Mar 2020 08:00:00 +0000",
                               std::string(3 * 1024, 'c')));
        // Opens the index directly to set status 1 on record 1 (Ann's mail) without going through
        // the window.
        store::MailboxFile f;
        QVERIFY(f.openIndex(box("hinbox")));
        store::MailRecord r = *f.readRecord(1);
        r.status = 1;
        QVERIFY(f.writeRecord(1, r));
    }
    std::unique_ptr<MailboxWindow> open(const std::string& stem = "hinbox") {
        // Every window gets a ScriptedUi bound to script_, so all windows in one test read the
        // same script.
        auto w = std::make_unique<MailboxWindow>(folder(), box(stem), std::make_unique<ScriptedUi>(script_));
        w->show();
        return w;
    }
    static QStringList column(MailboxWindow& w, int c) {
        QStringList out;
        // Reads the display text of one column, top row first, as the view would show it.
        for (int r = 0; r < w.model()->rowCount(); ++r) out << w.model()->index(r, c).data().toString();
        return out;
    }
    static void selectRows(MailboxWindow& w, std::initializer_list<int> rows) {
        // Clears first so that only the given rows end up selected, each as a whole row.
        w.list()->clearSelection();
        for (int r : rows)
            w.list()->selectionModel()->select(w.model()->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Subjects of the pair's records: live ones, or the deleted ones.
    std::vector<std::string> stored(const std::string& stem, bool deleted = false) const {
        std::vector<std::string> out;
        // Reads the pair straight from disk, not from the model, so the checks prove what the
        // operation wrote to the files.
        Result<store::MailListRows> rows = store::readMailListRows(box(stem), deleted);
        if (!rows)
            return {"<unreadable>"};
        for (int32_t n : rows->numbers) out.push_back(rows->index->readRecord(n)->subjectString());
        return out;
    }

  private slots:
    void init() {
        // QtTest runs init before every test slot, so each test starts with an empty folder and a
        // default script.
        dir_ = std::make_unique<TempDir>();
        // Resets in place; the ScriptedUi reference to script_ stays valid.
        script_ = {};
    }

    void listsColumnsImagesAndWidths() {
        threeMails();
        // Saved widths for the five columns, including two below the minimum the window enforces.
        ProfileFile(dir_->file("skyquill.ini")).writeString("SETTING", "MailBoxList", "2,0,77,400,60,").ok();
        auto w = open();
        QCOMPARE(w->windowTitle(), gui::qs(kMailboxWindowTitle));
        QStringList titles;
        for (int c = 0; c < 5; ++c) titles << w->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"No", "From", "Subject", "Sent", "Size"}));
        // The list shows newest numbers first by default: 3, 2, 1.
        QCOMPARE(column(*w, 0), (QStringList{"3", "2", "1"}));
        // A From with a display name shows only the name, and a bare address shows as it is.
        QCOMPARE(column(*w, 1), (QStringList{"Cid", "bob@example.org", "Ann"}));
        QCOMPARE(column(*w, 2), (QStringList{"after lunch", "Budget", "lunch plans"}));
        // Bob's 8 KB body is shown in whole kilobytes as "8K".
        QCOMPARE(column(*w, 4)[1], QString("8K"));
        // Only the year-month-day prefix of the Sent text is checked, so the time shown can vary.
        QVERIFY(column(*w, 3)[0].startsWith("20-03-0"));
        QCOMPARE(w->model()->index(0, 4).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
                 int(Qt::AlignRight));
        auto image = [&](int row) {
            return w->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
        };
        // Images per row: Cid's unread mail uses image 0, Bob's attachment image 2 and Ann's read
        // mail image 1.
        QCOMPARE(image(0), mailImage(0).pixmap(16).toImage());
        QCOMPARE(image(1), mailImage(2).pixmap(16).toImage());
        QCOMPARE(image(2), mailImage(1).pixmap(16).toImage());
        QHeaderView* header = w->list()->header();
        // The saved widths 2 and 0 come back as 5, and 77 is kept as it is.
        QCOMPARE(header->sectionSize(0), 5);
        QCOMPARE(header->sectionSize(1), 5);
        QCOMPARE(header->sectionSize(2), 77);
        // Widening Sent to 150 is written back on close, giving "5,5,77,150,60," with the raised
        // minimums saved too.
        header->resizeSection(3, 150);
        w->close();
        QCOMPARE(ProfileFile(dir_->file("skyquill.ini")).getString("SETTING", "MailBoxList"),
                 std::string("5,5,77,150,60,"));

        add("houtbox", mailText("me@example.org", "sent", "Tue, 3 Mar 2020 10:00:00 +0000"));
        w->openMailbox(box("houtbox"));
        // For the Outbox the second column is headed To instead of From.
        QCOMPARE(w->model()->headerData(1, Qt::Horizontal).toString(), QString("To"));
        // The mailbox combo shows the display name Outbox, not the stem houtbox.
        QCOMPARE(w->mailboxBox()->currentText(), QString("Outbox"));
    }

    void sortsByHeaderClicks_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("subjects");
        QTest::newRow("No ascending") << 0 << 1 << QStringList{"lunch plans", "Budget", "after lunch"};
        // A second click on No reverses the ascending order back to 3, 2, 1.
        QTest::newRow("No descending") << 0 << 2 << QStringList{"after lunch", "Budget", "lunch plans"};
        // By From the names sort case-sensitively: "Ann" and "Cid" come before lowercase "bob".
        QTest::newRow("From") << 1 << 1 << QStringList{"lunch plans", "after lunch", "Budget"};
        // The same byte order puts "Budget" before "after lunch" when sorting by Subject.
        QTest::newRow("Subject") << 2 << 1 << QStringList{"Budget", "after lunch", "lunch plans"};
        QTest::newRow("Subject twice") << 2 << 2 << QStringList{"lunch plans", "after lunch", "Budget"};
        // Sent sorts by date, not by text: Mar 2 (Budget), Mar 3 (lunch plans), Mar 4 (after
        // lunch).
        QTest::newRow("Sent") << 3 << 1 << QStringList{"Budget", "lunch plans", "after lunch"};
        // Size sorts by bytes, small, 3 KB and 8 KB, not by the shown text.
        QTest::newRow("Size by value") << 4 << 1 << QStringList{"lunch plans", "after lunch", "Budget"};
        // The third click on Size reverses the order a second time, so it ends the same as after
        // one click.
        QTest::newRow("Size three clicks") << 4 << 3 << QStringList{"lunch plans", "after lunch", "Budget"};
    }

    void sortsByHeaderClicks() {
        QFETCH(int, column);
        QFETCH(int, clicks);
        QFETCH(QStringList, subjects);
        threeMails();
        auto w = open();
        // Clicks need the header laid out on screen, so the test waits until the window is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QHeaderView* header = w->list()->header();
        for (int i = 0; i < clicks; ++i) {
            // Clicks the middle of the section, taken from its position and width in the header
            // viewport.
            QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                      header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        }
        QCOMPARE(MailboxWindowTest::column(*w, 2), subjects);
    }

    void findSelectsMatchesFromTheSelection() {
        threeMails();
        auto w = open();
        // The find request is what askFind returns; "LUNCH" selects both mails whose subject
        // contains lunch, numbers 3 and 1.
        script_.find = FindRequest{false, true, "LUNCH"};
        w->findNext();
        QCOMPARE(w->selectedNumbers(), (std::vector<int>{3, 1}));
        // Selecting Bob's row first changes what the next search starts from, and only number 2
        // comes back.
        selectRows(*w, {1});
        script_.find = FindRequest{true, false, "o"};
        w->findNext();
        QCOMPARE(w->selectedNumbers(), (std::vector<int>{2}));
        script_.find = FindRequest{true, true, "nothing like it"};
        w->findNext();
        // A search with no match leaves nothing selected instead of keeping the old selection.
        QCOMPARE(w->selectedNumbers(), std::vector<int>{});
    }

    void deleteShowDeletedRecoverAndCompact() {
        threeMails();
        auto w = open();
        // Declined confirmation: the delete must not remove anything, so all three rows stay.
        script_.yes = false;
        selectRows(*w, {0, 2});
        w->deleteSelected();
        QCOMPARE(w->model()->rowCount(), 3);
        script_.yes = true;
        // Before any delete there is nothing to compact, so the window only reports that.
        w->compact();
        QCOMPARE(script_.shown.back(), std::string("There is no need to compact."));
        w->deleteSelected();
        QCOMPARE(script_.asked.back(), std::string("Are you sure to delete these items?"));
        QCOMPARE(column(*w, 2), QStringList{"Budget"});
        // The deleted mails stay in the files as deleted records, ready to be recovered or
        // compacted.
        QCOMPARE(stored("hinbox", true), (std::vector<std::string>{"after lunch", "lunch plans"}));

        w->showDeleted();
        QCOMPARE(script_.shown.back(),
                 std::string(
                     "This is mail list of deleted items in the mailbox.\nCheck mails and select Recover."));
        // The deleted view reuses the same model, listing only deleted records with check boxes.
        QVERIFY(w->model()->deletedView());
        QCOMPARE(column(*w, 2), (QStringList{"after lunch", "lunch plans"}));
        // Checks the second deleted row, "lunch plans", by its check state; recovery takes checked
        // rows, not selected ones.
        QVERIFY(w->model()->setData(w->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole));
        w->recoverChecked();
        // Recovering returns the window to the live list, now with "lunch plans" back.
        QVERIFY(!w->model()->deletedView());
        QCOMPARE(column(*w, 2), (QStringList{"Budget", "lunch plans"}));
        QCOMPARE(stored("hinbox", true), std::vector<std::string>{"after lunch"});

        w->compact();
        QCOMPARE(script_.asked.back(),
                 std::string("This will remove permanently the deleted items.\nDo you want to continue?"));
        QCOMPARE(stored("hinbox"), (std::vector<std::string>{"Budget", "lunch plans"}));
        QCOMPARE(stored("hinbox", true), std::vector<std::string>{});
        // Compacting drops the deleted record and renumbers what is left, so the numbers become 2
        // and 1.
        QCOMPARE(column(*w, 0), (QStringList{"2", "1"}));
    }

    void moveNewRemoveAndRepair() {
        threeMails();
        auto w = open();
        selectRows(*w, {1});
        script_.moveTarget = "Outbox";
        // Moving Budget to the Outbox appends it there and marks it deleted in the Inbox instead
        // of erasing it.
        w->moveSelected();
        QCOMPARE(column(*w, 2), (QStringList{"after lunch", "lunch plans"}));
        QCOMPARE(stored("houtbox"), std::vector<std::string>{"Budget"});
        QCOMPARE(stored("hinbox", true), std::vector<std::string>{"Budget"});

        script_.newName = "Work";
        w->newMailbox();
        // A new mailbox becomes the current one at once, with an empty list.
        QCOMPARE(w->currentMailbox(), box("Work"));
        QCOMPARE(w->mailboxBox()->currentText(), QString("Work"));
        QCOMPARE(w->model()->rowCount(), 0);
        // The script still answers "Work", so the second request hits the duplicate check.
        w->newMailbox();
        QCOMPARE(script_.shown.back(), std::string("The name already exists."));
        script_.newName = "../escape";
        w->newMailbox();
        QCOMPARE(script_.shown.back(), std::string("This name cannot be used for a mailbox."));
        // A name with a path in it is refused before any file is made outside the folder.
        QVERIFY(!fileExists(dir_->file("../escape.hdx")));

        w->removeMailbox();
        QCOMPARE(script_.asked.back(), std::string("Are you sure to remove this mailbox permanently?"));
        QVERIFY(!fileExists(box("Work")));
        // After removing the current mailbox the window falls back to the Inbox.
        QCOMPARE(w->currentMailbox(), box("hinbox"));
        QCOMPARE(w->mailboxBox()->findText("Work"), -1);

        // A pair whose count is damaged: repair rescues its whole records.
        std::string index = readAll(box("hinbox"));
        // Overwrites the first byte of a copy of the Inbox index, leaving the records themselves
        // intact.
        index[0] = '\x7f';
        dir_->write("broken.hdx", index);
        dir_->write("broken.hdb", readAll(dir_->file("hinbox.hdb")));
        script_.repairSource = box("broken");
        // The repaired mails go into a new pair named after the source with "-Repaired" added.
        w->repairMailbox();
        // The two live Inbox mails are rescued; Budget, already marked deleted by the move, is not
        // among them.
        QCOMPARE(script_.shown.back(), std::string("2 mails are repaired."));
        QCOMPARE(stored("broken-Repaired"), (std::vector<std::string>{"after lunch", "lunch plans"}));
        QVERIFY(w->mailboxBox()->findText("broken-Repaired") >= 0);
    }

    void saveAsEmlAddToInformationAndLock() {
        threeMails();
        auto w = open();
        std::filesystem::create_directory(dir_->file("out"));
        script_.folder = dir_->file("out");
        selectRows(*w, {0, 2});
        // Each selected mail is saved as its subject plus .eml in the chosen folder.
        w->saveSelectedAsEml();
        QVERIFY(readAll(dir_->file("out/after lunch.eml")).find("Subject: after lunch") != std::string::npos);
        QVERIFY(fileExists(dir_->file("out/lunch plans.eml")));

        script_.emlFiles = {
            dir_->write("extra.eml", mailText("Dee <d@x>", "extra", "Thu, 5 Mar 2020 08:00:00 +0000")),
            dir_->write("notes.txt", "not a mail")};
        // Only the mail file is added; notes.txt is skipped, giving four rows with "extra" on top
        // as the newest.
        w->addTo();
        QCOMPARE(column(*w, 2).first(), QString("extra"));
        QCOMPARE(w->model()->rowCount(), 4);

        w->showInformation();
        QVERIFY(script_.info.has_value());
        QCOMPARE(script_.info->name, std::string("Inbox"));
        // The information read from the mailbox counts the four live mails.
        QCOMPARE(script_.info->liveCount, 4);

        // Locking takes two queued password answers, both "secret", and writes LockMailbox=1 to
        // the profile.
        script_.passwords = {"secret", "secret"};
        w->toggleLock();
        QCOMPARE(ProfileFile(dir_->file("skyquill.ini")).getInt("SETTING", "LockMailbox", 0), 1);
        script_.passwords = {"wrong"};
        selectRows(*w, {0});
        // On a locked mailbox delete first asks for the password; a wrong one stops it and leaves
        // four rows.
        w->deleteSelected();
        QCOMPARE(script_.shown.back(), std::string("Invalid password."));
        QCOMPARE(w->model()->rowCount(), 4);
        script_.passwords = {"secret"};
        w->deleteSelected();
        QCOMPARE(w->model()->rowCount(), 3);
    }

    void dropsAddOnlyRegularMailFiles() {
        threeMails();
        auto w = open();
        // The upper-case ".EML" extension is still taken as a mail file.
        std::string good =
            dir_->write("drop/good.EML", mailText("e@x", "dropped", "Thu, 5 Mar 2020 08:00:00 +0000"));
        std::string text =
            dir_->write("drop/notes.txt", mailText("e@x", "text", "Thu, 5 Mar 2020 08:00:00 +0000"));
        std::string target =
            dir_->write("drop/target.txt", mailText("e@x", "linked", "Thu, 5 Mar 2020 08:00:00 +0000"));
        std::filesystem::create_directory(dir_->file("drop/folder.eml"));
        // A symlink named .eml, a directory named .eml and a FIFO named .eml are all refused, as
        // is the .txt file with mail content.
        std::filesystem::create_symlink(target, dir_->file("drop/link.eml"));
        // mkfifo returns 0 on success; a FIFO makes a file that a careless reader could block on.
        QCOMPARE(::mkfifo(dir_->file("drop/pipe.eml").c_str(), 0600), 0);
        QList<QUrl> urls;
        for (const char* name : {"good.EML", "notes.txt", "folder.eml", "link.eml", "pipe.eml"})
            urls << QUrl::fromLocalFile(gui::qs(dir_->file(std::string("drop/") + name)));
        QMimeData data;
        data.setUrls(urls);
        // A drop goes to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The enter event must be accepted first, or the window would not take the drop.
        QApplication::sendEvent(w.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &drop);
        // Only good.EML is added, so "dropped" is the single new row, on top.
        QCOMPARE(column(*w, 2), (QStringList{"dropped", "after lunch", "Budget", "lunch plans"}));
    }

    void refreshListenerReloadsWhileOpen() {
        threeMails();
        auto w = open();
        std::string socket = dir_->file("refresh.sock");
        // From here the window reloads when a refresh code arrives on this socket.
        QVERIFY(w->listenForRefresh(socket));
        add("hinbox", mailText("e@x", "imported elsewhere", "Thu, 5 Mar 2020 08:00:00 +0000"));
        add("houtbox", mailText("e@x", "sent elsewhere", "Thu, 5 Mar 2020 08:00:00 +0000"));
        QVERIFY(postRefreshTo(socket, RefreshCode::ReloadOutbox));
        // An Outbox reload must not touch the shown Inbox; after a short wait it still has three
        // rows.
        QTest::qWait(50);
        QCOMPARE(w->model()->rowCount(), 3);
        QVERIFY(postRefreshTo(socket, RefreshCode::ReloadInbox));
        // QTRY_COMPARE polls, since the refresh arrives through the event loop and not at once.
        QTRY_COMPARE(w->model()->rowCount(), 4);
        dir_->write("dwnld7.eml", mailText("f@x", "downloaded", "Thu, 5 Mar 2020 08:00:00 +0000"));
        // Importing downloads appends dwnld7.eml to the Inbox, then deletes the file.
        QVERIFY(postRefreshTo(socket, RefreshCode::ImportDownloads));
        QTRY_COMPARE(w->model()->rowCount(), 5);
        QCOMPARE(column(*w, 2).first(), QString("downloaded"));
        QVERIFY(!fileExists(dir_->file("dwnld7.eml")));
    }

    void openRequestsRaiseAndSwitch() {
        threeMails();
        add("other", mailText("e@x", "elsewhere", "Thu, 5 Mar 2020 08:00:00 +0000"));
        auto w = open();
        std::string socket = dir_->file("open.sock");
        QVERIFY(w->listenForOpenRequests(socket));
        w->showMinimized();
        QTRY_VERIFY(w->isMinimized());
        // The request names the .hdb data file, and the window switches to the pair by its stem.
        QVERIFY(composer::sendMailboxOpen(socket, dir_->file("other.hdb")));
        QTRY_COMPARE(w->currentMailbox(), box("other"));
        // An open request also restores the minimized window.
        QTRY_VERIFY(!w->isMinimized());
        QCOMPARE(column(*w, 2), QStringList{"elsewhere"});
    }

    void viewingUsesAPrivateCopyAndMarksRead() {
        threeMails();
        auto w = open();
        QStringList requested;
        connect(w.get(), &MailboxWindow::viewRequested, this, [&](const QString& p) { requested << p; });
        selectRows(*w, {0});
        // Viewing emits viewRequested with the path of a copy of the mail, not the mailbox itself.
        w->viewSelectedMail();
        QCOMPARE(requested.size(), 1);
        std::string copy = gui::toStd(requested[0]);
        QVERIFY(readAll(copy).find("Subject: after lunch") != std::string::npos);
        // The copy lies under XDG_RUNTIME_DIR, in a folder only the owner may use (0700) and a
        // file only the owner may read and write (0600).
        QVERIFY(copy.rfind(gui::toStd(qEnvironmentVariable("XDG_RUNTIME_DIR")), 0) == 0);
        struct stat st;
        QCOMPARE(::stat(folderOf(copy).c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(::stat(copy.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        store::MailboxFile f;
        QVERIFY(f.openIndex(box("hinbox")));
        // Viewing clears the unread bit of record 3, Cid's mail, in the index file.
        QCOMPARE(f.readRecord(3)->status & store::MailRecord::kStatusUnread, 0);
        // The row's image turns into the read image 1 at once, without reopening the mailbox.
        QCOMPARE(w->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage(),
                 mailImage(1).pixmap(16).toImage());
        {
            // The view reads the copy; once it is destroyed at the end of this scope the copy is
            // gone.
            MessageView view(folder(), copy, true);
            QVERIFY(view.load());
            QCOMPARE(view.headerField("Subject")->text(), QString("after lunch"));
        }
        QVERIFY(!fileExists(copy));
    }

    void hostileMailboxes() {
        // Sixty-four bytes of junk in place of an index.
        dir_->write("garbage.hdx", std::string(64, 'z'));
        auto w = open("garbage");
        QCOMPARE(w->model()->rowCount(), 0);
        QCOMPARE(script_.shown.back(), std::string("This is not an Vivorizud mailbox!"));
        // A refused mailbox is left exactly as it was, byte for byte.
        QCOMPARE(readAll(box("garbage")), std::string(64, 'z'));

        // A count far beyond the records, and records pointing past the data.
        std::string header = std::string("\xff\xff\xff\x7f", 4) + std::string("MailboxFile\0", 12);
        // A single 240-byte record after the 16-byte header.
        std::string record(240, '\0');
        record[0] = 1;
        record[124] = 'x';
        record[228] = '\x10';  // offset 16 of a data file of 3 bytes
        record[232] = '\x10';
        record[238] = 3;
        dir_->write("damaged.hdx", header + record);
        dir_->write("damaged.hdb", "abc");
        // Despite the huge count only the one record present in the file is listed.
        w->openMailbox(box("damaged"));
        QCOMPARE(column(*w, 2), QStringList{"x"});
        selectRows(*w, {0});
        w->viewSelectedMail();
        // Viewing a record whose data lies past the end of the data file reports the failure
        // instead of reading out of bounds.
        QCOMPARE(script_.shown.back(), std::string("Failed to find mail data."));
        // Sorting and searching the damaged record must still work; the search finds record 1.
        w->sortByColumn(4);
        script_.find = FindRequest{true, true, "x"};
        w->findNext();
        QCOMPARE(w->selectedNumbers(), std::vector<int>{1});
    }

    void aMillionRecordsAreReadOnDemand() {
        // A sparse index of 1,000,000 empty records: rows come from the file
        // as they are shown.
        const int32_t count = 1000000;
        // Sixteen bytes of header, like the damaged test, followed by no records yet.
        std::string header = std::string("\x40\x42\x0f\x00", 4) + std::string("MailboxFile\0", 12);
        std::string path = dir_->write("big.hdx", header);
        // Grows the file to 16 + 1,000,000 × 240 = 240,000,016 bytes of zeros without writing
        // them.
        QCOMPARE(::truncate(path.c_str(), 16 + static_cast<off_t>(count) * 240), 0);
        dir_->write("big.hdb", "");
        auto w = open("big");
        // The row count comes from the index at once, without reading every record first.
        QCOMPARE(w->model()->rowCount(), count);
        // Newest first, so the top row is number 1000000 and the last row has an empty size of
        // "0K".
        QCOMPARE(w->model()->index(0, 0).data().toString(), QString("1000000"));
        QCOMPARE(w->model()->index(count - 1, 4).data().toString(), QString("0K"));
        // Sorting by No from the default descending order gives ascending, putting number 1 on
        // top.
        w->sortByColumn(0);
        QCOMPARE(w->model()->index(0, 0).data().toString(), QString("1"));
        // Scrolling to the bottom makes the view ask for the last rows, which are read from the
        // file then.
        w->list()->scrollToBottom();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        script_.find = FindRequest{true, true, "absent"};
        // The search runs through all million records and, with no match, selects nothing.
        w->findNext();
        QCOMPARE(w->selectedNumbers(), std::vector<int>{});
    }
};

QTEST_MAIN(MailboxWindowTest)
#include "MailboxWindowTest.moc"
