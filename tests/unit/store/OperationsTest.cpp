/*
 * Checks the operations built on MailboxFile: importing downloaded mail files into the inbox,
 * deleting and recovering, and compaction, including cleanup after an interrupted one. It also
 * covers moving between boxes, creating, removing and repairing mailboxes, saving mails as .eml
 * files, the information totals, adding .eml files, appending to the outbox, and the password
 * lock. MailboxOps gives each test a temporary folder, a ScriptedPrompter that supplies answers
 * and passwords and records every question and message, and a lock over a profile file that is
 * never written. Shown texts are checked through the prompter's last message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "StoreTestSupport.h"
#include "base/Scramble.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "store/AppendEmlFile.h"
#include "store/CompactMailbox.h"
#include "store/DeleteMails.h"
#include "store/ImportDownloads.h"
#include "store/MailboxFile.h"
#include "store/MailboxFolder.h"
#include "store/MailboxInfo.h"
#include "store/MoveMails.h"
#include "store/PairLock.h"
#include "store/RepairMailbox.h"
#include "store/SaveAsEml.h"

namespace viv::store {
namespace {

using test::liveMails;
using test::mailText;
using test::readIndex;
using test::ScriptedPrompter;

class MailboxOps : public ::testing::Test {
  protected:
    std::string inbox() const { return dir.file("hinbox.hdx"); }
    // Each subject becomes its own .eml file appended through AppendEmlFile, so mails are numbered
    // in the order given. The first append also creates the pair when it is missing.
    void addMails(const std::string& stem, std::initializer_list<const char*> subjects) {
        for (const char* s : subjects) {
            std::string eml = dir.write(std::string("in-") + s + ".eml", mailText(s));
            ASSERT_TRUE(AppendEmlFile(dir.file(stem + ".hdx"), eml));
        }
    }
    // Subjects of the mails not flagged deleted, in record order.
    std::vector<std::string> subjects(const std::string& stem) const {
        std::vector<std::string> out;
        for (auto& m : liveMails(dir, stem)) out.push_back(m.first);
        return out;
    }

    TempDir dir;
    ScriptedPrompter ui;
    // The profile file does not exist, and a lock with no setting is off, so operations run
    // without a password prompt.
    MailboxLock noLock{ProfileFile(dir.file("skyquill.ini"))};
};

// Names matching dwnld plus a number and .eml, in any case, are taken in number order: 2, 3, 10
// rather than text order. Other names stay and imported files are removed. Each mail is stored as
// the file's bytes with status 3 and party Ann from its header.
TEST_F(MailboxOps, ImportMovesDownloadsIntoTheInboxInNumberOrder) {
    dir.write("dwnld10.eml", mailText("ten"));
    dir.write("dwnld2.eml", mailText("two"));
    dir.write("DWNLD3.EML", mailText("three"));
    dir.write("other.eml", mailText("not mine"));
    ImportResult r = importDownloads(dir.path());
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(subjects("hinbox"), (std::vector<std::string>{"two", "three", "ten"}));
    EXPECT_FALSE(fileExists(dir.file("dwnld2.eml")));
    EXPECT_TRUE(fileExists(dir.file("other.eml")));
    auto records = readIndex(dir.read("hinbox.hdx"));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].status, 3);
    EXPECT_EQ(records[0].party, "Ann");
    EXPECT_EQ(liveMails(dir, "hinbox")[2].second, mailText("ten")) << "data is the file's exact bytes";
}

// With no download files, the inbox pair is not even created.
TEST_F(MailboxOps, ImportWithNothingToDoTouchesNoFile) {
    EXPECT_EQ(importDownloads(dir.path()).imported, 0);
    EXPECT_FALSE(fileExists(inbox()));
}

TEST_F(MailboxOps, ImportLeavesFilesWhenTheInboxIsLockedOrNotAMailbox) {
    dir.write("dwnld1.eml", mailText("one"));
    {
        // While this lock is held, the import fails with an error text and imports nothing.
        PairLock held(inbox());
        ASSERT_TRUE(held.locked());
        // flock locks belong to the open file: a second lock in this process
        // waits just like another process would.
        ImportResult r = importDownloads(dir.path(), 100);
        EXPECT_EQ(r.imported, 0);
        EXPECT_NE(r.error, "");
    }
    EXPECT_TRUE(fileExists(dir.file("dwnld1.eml")));
    // An inbox index that is no mailbox also stops the import, and neither it nor the download
    // changes.
    dir.write("hinbox.hdx", "definitely not a mailbox index");
    EXPECT_EQ(importDownloads(dir.path()).imported, 0);
    EXPECT_TRUE(fileExists(dir.file("dwnld1.eml")));
    EXPECT_EQ(dir.read("hinbox.hdx"), "definitely not a mailbox index");
}

// A file with no readable header is still imported, with an empty subject, its 5-byte size and a
// date filled in, so nothing downloaded is lost.
TEST_F(MailboxOps, UnreadableHeaderIsImportedNotDeleted) {
    dir.write("dwnld1.eml", std::string("\0\0\0\xff\xfe", 5));
    EXPECT_EQ(importDownloads(dir.path()).imported, 1);
    auto records = readIndex(dir.read("hinbox.hdx"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].subject, "");
    EXPECT_EQ(records[0].size, 5);
    EXPECT_FALSE(records[0].date.empty());
}

TEST_F(MailboxOps, DeleteAsksAndFlagsRecoverClears) {
    addMails("box", {"a", "b", "c"});
    std::string box = dir.file("box.hdx");
    // Answering no cancels the delete and leaves all three mails.
    ui.answerYes = false;
    EXPECT_FALSE(deleteMails(box, {2}, noLock, ui));
    EXPECT_EQ(subjects("box").size(), 3u);
    ui.answerYes = true;
    EXPECT_TRUE(deleteMails(box, {2}, noLock, ui));
    EXPECT_EQ(ui.asked.back().first, "Are you sure to delete these items?");
    EXPECT_EQ(subjects("box"), (std::vector<std::string>{"a", "c"}));
    auto records = readIndex(dir.read("box.hdx"));
    EXPECT_EQ(records[2].number, 3) << "numbers stay until compaction";
    // An empty selection returns false without deleting.
    EXPECT_FALSE(deleteMails(box, {}, noLock, ui));
    EXPECT_TRUE(enterDeletedView(true, noLock, ui));
    EXPECT_EQ(ui.shown.back().first,
              "This is mail list of deleted items in the mailbox.\nCheck mails and select Recover.");
    // Record 99 does not exist, yet recovering still succeeds and restores record 2.
    EXPECT_TRUE(recoverMails(box, {2, 99}));
    EXPECT_EQ(subjects("box").size(), 3u);
}

TEST_F(MailboxOps, CompactRenumbersAndPacksTheData) {
    addMails("box", {"a", "b", "c", "d"});
    std::string box = dir.file("box.hdx");
    // With nothing deleted, compaction refuses and says so.
    EXPECT_FALSE(compactMailbox(box, noLock, ui));
    EXPECT_EQ(ui.shownTexts().back(), "There is no need to compact.");
    // setDeletedFlags returns how many records it changed, 2 here.
    ASSERT_EQ(setDeletedFlags(box, {1, 3}, true), 2);
    ui.answerYes = false;
    EXPECT_FALSE(compactMailbox(box, noLock, ui));
    EXPECT_EQ(readIndex(dir.read("box.hdx")).size(), 4u);
    ui.answerYes = true;
    // The survivors b and d become records 1 and 2, their mails packed from offset 0 with no gaps,
    // and no .new file is left behind.
    ASSERT_TRUE(compactMailbox(box, noLock, ui));
    auto records = readIndex(dir.read("box.hdx"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].number, 1);
    EXPECT_EQ(records[1].number, 2);
    EXPECT_EQ(records[0].offset, 0);
    EXPECT_EQ(records[1].offset, records[0].size);
    EXPECT_EQ(dir.read("box.hdb"), mailText("b") + mailText("d"));
    EXPECT_FALSE(fileExists(dir.file("box.hdx.new")));
    EXPECT_FALSE(fileExists(dir.file("box.hdb.new")));
}

// Record 2 points at offset -5 and record 3 is deleted, so only the first survives; compactPair
// runs without asking.
TEST_F(MailboxOps, CompactDropsRecordsPointingOutsideTheData) {
    dir.write("box.hdx", test::header(3) + test::rawRecord(1, "ok", 0, 2) + test::rawRecord(2, "bad", -5, 2) +
                             test::rawRecord(3, "gone", 0, 1, 1));
    dir.write("box.hdb", "ok");
    ASSERT_TRUE(compactPair(dir.file("box.hdx")));
    EXPECT_EQ(subjects("box"), (std::vector<std::string>{"ok"}));
}

// Enough mails for several blocks of records and for the data to be handed
// to the disk while the copy goes on; deleted mails, a record outside the
// data and a mail listed twice are spread over the blocks.
TEST_F(MailboxOps, CompactionOfManyMailsKeepsTheSurvivorsInOrder) {
    std::string expectedData;
    std::vector<std::string> expectedSubjects;
    {
        MailboxFile box;
        ASSERT_TRUE(box.createPair(dir.file("box.hdx"), false));
        for (int k = 0; k < 700; ++k) {
            std::string mail(static_cast<size_t>(20000 + k), static_cast<char>('a' + k % 26));
            MailRecord r;
            r.setSubject("mail " + std::to_string(k));
            // Every mail with k % 3 == 1, plus k from 300 to 339, is deleted. Each mail is 20000 +
            // k bytes, about 14 MB in all.
            r.deleted = (k % 3 == 1 || (k >= 300 && k < 340)) ? 1 : 0;
            ASSERT_TRUE(box.appendMailBytes(mail, r));
            if (!r.deleted) {
                expectedData += mail;
                expectedSubjects.push_back("mail " + std::to_string(k));
            }
        }
        // Record 501 holds mail 500, which is live; pointing its offset at the data end puts it
        // outside the data, so compaction drops it.
        MailRecord outside = *box.readRecord(501);
        outside.deleted = 0;
        outside.dataOffset = static_cast<int32_t>(box.dataEnd());
        ASSERT_TRUE(box.writeRecord(501, outside));
        // A second record for mail 0 is appended and then pointed back at offset 0, so two records
        // share the same bytes; both survive, the copy last.
        MailRecord again = *box.readRecord(1);
        std::string first = expectedData.substr(0, static_cast<size_t>(again.dataSize));
        ASSERT_TRUE(box.appendMailBytes(first, again));
        again.dataOffset = 0;
        ASSERT_TRUE(box.writeRecord(again.number, again));
        ASSERT_TRUE(box.commit());
        expectedSubjects.erase(std::find(expectedSubjects.begin(), expectedSubjects.end(), "mail 500"));
        // The expected data is rebuilt because mail 500 no longer survives.
        expectedData.clear();
        for (int k = 0; k < 700; ++k) {
            if (k % 3 != 1 && !(k >= 300 && k < 340) && k != 500)
                expectedData += std::string(static_cast<size_t>(20000 + k), static_cast<char>('a' + k % 26));
        }
        expectedData += first;
        expectedSubjects.push_back("mail 0");
    }
    ASSERT_TRUE(compactPair(dir.file("box.hdx")));
    EXPECT_TRUE(dir.read("box.hdb") == expectedData);
    auto records = readIndex(dir.read("box.hdx"));
    ASSERT_EQ(records.size(), expectedSubjects.size());
    int32_t offset = 0;
    // Survivors must be numbered from 1 upward, lie end to end from offset 0 and carry no deleted
    // flag.
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].number, static_cast<int32_t>(i + 1));
        EXPECT_EQ(records[i].subject, expectedSubjects[i]);
        EXPECT_EQ(records[i].offset, offset);
        EXPECT_EQ(records[i].deleted, 0);
        offset += records[i].size;
    }
    EXPECT_EQ(offset, static_cast<int32_t>(expectedData.size()));
}

TEST_F(MailboxOps, InterruptedCompactionIsFinishedOrDiscarded) {
    addMails("box", {"a", "b"});
    std::string oldIndex = dir.read("box.hdx");
    std::string oldData = dir.read("box.hdb");
    // Both new files present: nothing was renamed yet, so they are dropped.
    dir.write("box.hdx.new", "half");
    dir.write("box.hdb.new", "half");
    EXPECT_EQ(subjects("box").size(), 2u);
    // Reading the list is what finishes or discards an interrupted compaction.
    ASSERT_TRUE(readMailList(dir.file("box.hdx")));
    EXPECT_FALSE(fileExists(dir.file("box.hdx.new")));
    EXPECT_FALSE(fileExists(dir.file("box.hdb.new")));
    EXPECT_EQ(dir.read("box.hdx"), oldIndex);
    // Only the index left: the data was replaced, the index must follow.
    std::string packedIndex = test::header(1) + test::rawRecord(1, "b", 0, 3);
    dir.write("box.hdb", "bbb");
    dir.write("box.hdx.new", packedIndex);
    auto list = readMailList(dir.file("box.hdx"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(dir.read("box.hdx"), packedIndex);
    (void)oldData;
}

// A .hdb.new without a .hdx.new is removed, and the pair is read unchanged.
TEST_F(MailboxOps, LoneNewDataFileIsDiscarded) {
    addMails("box", {"a"});
    std::string index = dir.read("box.hdx");
    dir.write("box.hdb.new", "partial copy");
    ASSERT_TRUE(readMailList(dir.file("box.hdx")));
    EXPECT_FALSE(fileExists(dir.file("box.hdb.new")));
    EXPECT_EQ(dir.read("box.hdx"), index);
    EXPECT_EQ(subjects("box"), std::vector<std::string>{"a"});
}

// A symbolic link and a folder named like downloads are skipped and left in place; the linked file
// is neither imported nor changed.
TEST_F(MailboxOps, ImportSkipsLinksAndFoldersNamedLikeDownloads) {
    std::string secret = dir.write("secret.txt", "not a mail of the checker");
    ASSERT_EQ(::symlink(secret.c_str(), dir.file("dwnld1.eml").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("dwnld2.eml").c_str(), 0700), 0);
    dir.write("dwnld3.eml", mailText("real"));
    EXPECT_EQ(importDownloads(dir.path()).imported, 1);
    EXPECT_EQ(subjects("hinbox"), std::vector<std::string>{"real"});
    struct stat link;
    ASSERT_EQ(::lstat(dir.file("dwnld1.eml").c_str(), &link), 0) << "the link stays";
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_TRUE(isDirectory(dir.file("dwnld2.eml")));
    EXPECT_EQ(dir.read("secret.txt"), "not a mail of the checker");
}

// The result lists the moved numbers. The target gets those mails in order with their exact bytes,
// and the source keeps their records flagged as deleted.
TEST_F(MailboxOps, MoveAppendsToTargetAndFlagsSource) {
    addMails("box", {"a", "b", "c"});
    std::string box = dir.file("box.hdx");
    std::vector<int> moved = moveMails(box, {1, 3}, dir.file("houtbox.hdx"), noLock, ui);
    EXPECT_EQ(moved, (std::vector<int>{1, 3}));
    EXPECT_EQ(subjects("box"), (std::vector<std::string>{"b"}));
    EXPECT_EQ(subjects("houtbox"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(liveMails(dir, "houtbox")[1].second, mailText("c"));
    auto source = readIndex(dir.read("box.hdx"));
    EXPECT_EQ(source.size(), 3u) << "moved mails stay as deleted records";
    // Moving nothing, or moving into the source box itself, returns an empty list.
    EXPECT_TRUE(moveMails(box, {}, dir.file("houtbox.hdx"), noLock, ui).empty());
    EXPECT_TRUE(moveMails(box, {2}, box, noLock, ui).empty()) << "a mailbox into itself moves nothing";
}

// The index has a record but no data file exists, so nothing moves and a failure message is shown.
TEST_F(MailboxOps, MoveFromAMailboxWithoutDataFails) {
    dir.write("box.hdx", test::header(1) + test::rawRecord(1, "a", 0, 1));
    EXPECT_TRUE(moveMails(dir.file("box.hdx"), {1}, inbox(), noLock, ui).empty());
    EXPECT_EQ(ui.shownTexts().back(), "Failed to move the items.");
}

// newMailbox returns the new index path, holding only a count-zero header. A taken name, a name
// with a path in it and a system box name each return an empty path.
TEST_F(MailboxOps, NewAndRemoveMailbox) {
    std::string made = newMailbox(dir.path(), "friends", ui);
    EXPECT_EQ(made, dir.file("friends.hdx"));
    EXPECT_EQ(dir.read("friends.hdx"), test::header(0));
    EXPECT_EQ(newMailbox(dir.path(), "friends", ui), "");
    EXPECT_EQ(ui.shownTexts().back(), "The name already exists.");
    EXPECT_EQ(newMailbox(dir.path(), "../escape", ui), "");
    EXPECT_EQ(ui.shownTexts().back(), "This name cannot be used for a mailbox.");
    EXPECT_EQ(newMailbox(dir.path(), "HInbox", ui), "");
    ui.answerYes = false;
    // Declining keeps the mailbox; accepting removes both its index and its data file.
    EXPECT_FALSE(removeMailbox(made, noLock, ui));
    EXPECT_TRUE(fileExists(made));
    ui.answerYes = true;
    addMails("friends", {"x"});
    EXPECT_TRUE(removeMailbox(made, noLock, ui));
    EXPECT_EQ(ui.asked.back(), std::make_pair(std::string("Are you sure to remove this mailbox permanently?"),
                                              MessageIcon::Stop));
    EXPECT_FALSE(fileExists(made));
    EXPECT_FALSE(fileExists(dir.file("friends.hdb")));
}

TEST_F(MailboxOps, RepairCopiesEveryWholeReadableRecord) {
    // Count says 1, the file holds 4 whole records: one out of range, one deleted.
    dir.write("bad.hdx", test::header(1) + test::rawRecord(1, "one", 0, 3) + test::rawRecord(2, "two", 3, 3) +
                             test::rawRecord(3, "wild", 1000, 3) + test::rawRecord(4, "del", 0, 3, 1) +
                             std::string(50, 'z'));
    dir.write("bad.hdb", "111222");
    TempDir out;
    // Record 3 points outside the data and is left out. Deleted record 4 is copied with its flag,
    // so three records are written while the message counts the two live ones, and its bytes "111"
    // follow the first six.
    ASSERT_TRUE(repairMailbox(dir.file("bad.hdx"), out.path(), ui));
    EXPECT_EQ(ui.shownTexts().back(), "2 mails are repaired.");
    auto records = readIndex(out.read("bad-Repaired.hdx"));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].deleted, 1);
    EXPECT_EQ(out.read("bad-Repaired.hdb"), "111222111");
    // A second repair never truncates the first.
    ASSERT_TRUE(repairMailbox(dir.file("bad.hdx"), out.path(), ui));
    // The second repair writes under a new name with (2) added.
    EXPECT_TRUE(fileExists(out.file("bad-Repaired(2).hdx")));
    EXPECT_EQ(out.read("bad-Repaired.hdb"), "111222111");
}

// A source without the magic is refused before any output file is created.
TEST_F(MailboxOps, RepairChecksTheSourceFirst) {
    dir.write("junk.hdx", std::string(40, 'j'));
    dir.write("junk.hdb", "");
    EXPECT_FALSE(repairMailbox(dir.file("junk.hdx"), dir.path(), ui));
    EXPECT_EQ(ui.shownTexts().back(), "This is not an Vivorizud mailbox!");
    EXPECT_FALSE(fileExists(dir.file("junk-Repaired.hdx")));
}

TEST_F(MailboxOps, RepairPutsDamageAsNotAMailboxAndFileFailuresInTheirOwnWords) {
    // Decided on the error's kind: contents that make no sense are "not a
    // mailbox", a file that cannot be opened or created keeps its own text.
    dir.write("junk.hdx", std::string(40, 'j'));
    dir.write("junk.hdb", "");
    dir.write("nodata.hdx", test::header(0));
    dir.write("good.hdx", test::header(0));
    dir.write("good.hdb", "");
    // The source file, the folder to repair into, and the message the prompter must show last;
    // file failures show "cannot open" or "cannot create", the path and the system error text.
    struct Case {
        const char* source;
        std::string targetFolder;
        std::string shown;
    } cases[] = {
        {"junk.hdx", dir.path(), "This is not an Vivorizud mailbox!"},
        {"nodata.hdx", dir.path(), "cannot open " + dir.file("nodata.hdb") + ": No such file or directory"},
        {"good.hdx", dir.file("no-such-folder"),
         "cannot create " + dir.file("no-such-folder/good-Repaired.hdx") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(repairMailbox(dir.file(c.source), c.targetFolder, ui)) << c.source;
        ASSERT_FALSE(ui.shownTexts().empty());
        EXPECT_EQ(ui.shownTexts().back(), c.shown) << c.source;
    }
}

TEST_F(MailboxOps, SaveAsEmlNamesAndSuffixes) {
    // Backslash, slash, ?, |, double quote and tab become spaces, : becomes _, * is dropped, and <
    // > become braces; a name left empty becomes mail.
    EXPECT_EQ(emlFileNameFor("a\\b/c?d|e:f*g<h>i\"j\tk"), "a b c d e_fg{h}i j k");
    EXPECT_EQ(emlFileNameFor(""), "mail");
    EXPECT_EQ(emlFileNameFor("*"), "mail");
    addMails("box", {"Same", "Same", ""});
    TempDir out;
    // A repeated name gets (1) before the extension, an empty subject saves as mail.eml, and
    // success shows no message.
    auto written = saveSelectedAsEml(dir.file("box.hdx"), {1, 2, 3}, out.path(), noLock, ui);
    std::vector<std::string> expected = {out.file("Same.eml"), out.file("Same(1).eml"), out.file("mail.eml")};
    EXPECT_EQ(written, expected);
    EXPECT_EQ(out.read("Same(1).eml"), mailText("Same"));
    EXPECT_TRUE(ui.shown.empty());
}

// Record 1 points past the 2-byte data and record 7 does not exist. Each failure shows its own
// message in selection order, while record 2 is still saved.
TEST_F(MailboxOps, SaveAsEmlReportsMissingData) {
    dir.write("box.hdx",
              test::header(2) + test::rawRecord(1, "far", 50, 10) + test::rawRecord(2, "ok", 0, 2));
    dir.write("box.hdb", "ok");
    TempDir out;
    auto written = saveMailsAsEml(dir.file("box.hdx"), {1, 2, 7}, out.path(), ui);
    EXPECT_EQ(written, std::vector<std::string>{out.file("ok.eml")});
    EXPECT_EQ(ui.shownTexts(),
              (std::vector<std::string>{"Failed to find mail data.", "Failed to read mail list."}));
    EXPECT_FALSE(fileExists(out.file("far.eml")));
}

// Two live sizes of INT32_MAX sum to 4,294,967,294, which needs 64 bits. The deleted record's
// 1,000 bytes are counted apart. The 736-byte total is the 16-byte header plus three 240-byte
// records, with an empty data file.
TEST_F(MailboxOps, InformationSumsIn64Bits) {
    dir.write("box.hdx", test::header(3) + test::rawRecord(1, "a", 0, INT32_MAX) +
                             test::rawRecord(2, "b", 0, INT32_MAX) + test::rawRecord(3, "c", 0, 1000, 1));
    dir.write("box.hdb", "");
    auto info = mailboxInformation(dir.file("box.hdx"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "box");
    EXPECT_EQ(info->liveBytes, 2LL * INT32_MAX);
    EXPECT_EQ(liveItemsText(*info), "2 items 4,294,967,294 bytes");
    EXPECT_EQ(deletedItemsText(*info), "1 items 1,000 bytes");
    EXPECT_EQ(totalSizeText(*info), "736 bytes");
    // Digits are grouped in threes with commas; numbers below 1,000 have none.
    EXPECT_EQ(groupDigits(0), "0");
    EXPECT_EQ(groupDigits(999), "999");
    EXPECT_EQ(groupDigits(1000), "1,000");
}

// Only existing files ending in .eml, in any case, are added; the return is how many were added.
TEST_F(MailboxOps, AddTakesOnlyEmlFiles) {
    std::vector<std::string> paths = {dir.write("a.EML", mailText("upper")),
                                      dir.write("b.txt", mailText("text")),
                                      dir.write("c.eml", mailText("lower")), dir.file("missing.eml")};
    EXPECT_EQ(addEmlFiles(dir.file("box.hdx"), paths), 2);
    EXPECT_EQ(subjects("box"), (std::vector<std::string>{"upper", "lower"}));
}

TEST_F(MailboxOps, OutboxStoresTheGivenRecord) {
    std::string msg = dir.write("sent.eml", "To: b@x\r\n\r\nbody");
    MailRecord r;
    r.setParty("b@x");
    r.setSubject("sent one");
    r.setDateText("20-01-02 PM 03:04");
    r.hasAttachments = 1;
    r.status = 3;
    ASSERT_TRUE(AppendToOutbox(dir.path(), r, msg));
    auto records = readIndex(dir.read("houtbox.hdx"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].party, "b@x");
    // The given status 3 is stored as 0, while the party and attachment flag are kept.
    EXPECT_EQ(records[0].status, 0);
    EXPECT_EQ(records[0].attach, 1);
    // The data is the message file's bytes unchanged.
    EXPECT_EQ(dir.read("houtbox.hdb"), "To: b@x\r\n\r\nbody");
}

TEST_F(MailboxOps, LockAsksForThePassword) {
    ProfileFile ini(dir.file("locked.ini"));
    MailboxLock lock(ini);
    EXPECT_TRUE(lock.unlock(ui)) << "off by default";
    // Turning the lock on asks for the password twice; differing answers refuse it.
    ui.passwords = {"secret", "other"};
    EXPECT_FALSE(lock.toggle(ui));
    EXPECT_EQ(ui.shownTexts().back(), "Invalid password.");
    ui.passwords = {"secret", "secret"};
    ASSERT_TRUE(lock.toggle(ui));
    EXPECT_EQ(ini.getInt("SETTING", "LockMailbox", 0), 1);
    // The password is kept in scrambled form, not as typed.
    EXPECT_EQ(ini.getString("SETTING", "MailboxPasswd"), scramblePassword("secret"));
    // A cancelled prompt, given as nullopt, fails like a wrong password.
    ui.passwords = {std::nullopt};
    EXPECT_FALSE(lock.unlock(ui));
    ui.passwords = {"wrong"};
    EXPECT_FALSE(lock.unlock(ui));
    ui.passwords = {"secret"};
    EXPECT_TRUE(lock.unlock(ui));
    addMails("box", {"a"});
    size_t questions = ui.asked.size();
    ui.passwords = {"wrong"};
    // deleteMails checks the lock before anything else.
    EXPECT_FALSE(deleteMails(dir.file("box.hdx"), {1}, lock, ui));
    EXPECT_EQ(ui.asked.size(), questions) << "a wrong password stops before the question";
    EXPECT_EQ(subjects("box").size(), 1u);
    ui.passwords = {"secret"};
    // Turning the lock off with the right password clears the flag and removes the stored
    // password.
    ASSERT_TRUE(lock.toggle(ui));
    EXPECT_EQ(ini.getInt("SETTING", "LockMailbox", 1), 0);
    EXPECT_EQ(ini.getString("SETTING", "MailboxPasswd", "none"), "none");
    // Locked with an empty stored password counts as off.
    ASSERT_TRUE(ini.writeInt("SETTING", "LockMailbox", 1));
    EXPECT_FALSE(lock.isOn());
}

}  // namespace
}  // namespace viv::store
