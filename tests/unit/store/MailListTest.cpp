/*
 * Checks the mail list layer: the stored column-width text, column titles, size text, icon choice
 * and sent-date sort keys, then the rows read from an index pair, their sorting and
 * case-insensitive searching, how damaged indexes are listed, and the private copy made to view
 * one mail. MailListRowsTest writes a pair through MailboxFile in a temporary folder.
 * readMailListRows then returns the listed record numbers with an open index. sortMailListRows and
 * findMailListRows take that index back and work on the numbers in place instead of rereading the
 * file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "StoreTestSupport.h"
#include "base/Strings.h"
#include "platform/Files.h"
#include "store/MailListLayout.h"
#include "store/MailListRows.h"
#include "store/MailViewCopy.h"
#include "store/MailboxFile.h"

namespace viv::store {
namespace {

using test::header;
using test::rawRecord;

TEST(MailListLayout, StoredWidths) {
    // A number below 5, zero and negatives included, is raised to 5, so "2,0,-7" gives 5,5,5. A
    // non-number, an empty field or an oversized value such as 99999 takes that column's default,
    // so "x,99999,,77" gives 40,120,300,77,50. Fields past the fifth are dropped and missing ones
    // default.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"", {40, 120, 300, 200, 50}},       {"10,20,30,40,60,", {10, 20, 30, 40, 60}},
        {"2,0,-7,9,", {5, 5, 5, 9, 50}},     {"x,99999,,77", {40, 120, 300, 77, 50}},
        {"1,2,3,4,5,6,7,", {5, 5, 5, 5, 5}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(mailListWidthsFromText(text), want) << text;
    // Writing puts a comma after every width, the last one included, and keeps a width of 5 as it
    // is.
    EXPECT_EQ(mailListWidthsText({40, 5, 300, 200, 50}), "40,5,300,200,50,");
}

TEST(MailListLayout, ColumnTitlesSizeAndImage) {
    // The party column is titled by mailbox kind: senders for the inbox and user boxes, recipients
    // for the outbox.
    EXPECT_EQ(mailListColumnTitle(MailListColumn::Party, MailboxKind::Inbox), "From");
    EXPECT_EQ(mailListColumnTitle(MailListColumn::Party, MailboxKind::User), "From");
    EXPECT_EQ(mailListColumnTitle(MailListColumn::Party, MailboxKind::Outbox), "To");
    // Sizes are shown in whole kilobytes rounded down: 1023 bytes is 0K, 5121 bytes is 5K, and a
    // negative size also gives 0K.
    EXPECT_EQ(mailSizeText(1023), "0K");
    EXPECT_EQ(mailSizeText(5 * 1024 + 1), "5K");
    EXPECT_EQ(mailSizeText(-4), "0K");
    // Each entry is a status, an attachment flag and the icon index expected for that pair.
    const std::tuple<uint8_t, uint8_t, int> images[] = {{3, 0, 0}, {1, 0, 1}, {2, 1, 2}, {0, 1, 3}};
    for (auto [status, attach, want] : images) {
        MailRecord r;
        r.status = status;
        r.hasAttachments = attach;
        EXPECT_EQ(mailImageIndex(r), want) << int(status) << "/" << int(attach);
    }
}

// Two-digit years wrap, so 99 sorts before 00 and 69 after 20. In the AM form 12 is the first
// hour, so AM 12:05 comes before AM 11:59. PM 01:00 falls between PM 12:30 and 13:30.
TEST(MailListLayout, SentKeysOrderBothDateForms) {
    // Each text is later than the one before it.
    const char* ordered[] = {"99-12-31 23:59",    "00-01-01 00:00", "20-03-03 AM 12:05",
                             "20-03-03 AM 11:59", "20-03-03 12:01", "20-03-03 PM 12:30",
                             "20-03-03 PM 01:00", "20-03-03 13:30", "69-01-01 00:00"};
    for (size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(sentSortKey(ordered[i - 1]), sentSortKey(ordered[i]))
            << ordered[i - 1] << " < " << ordered[i];
    // Month 13, hour 24, PM with a 24-hour hour, a date without a time, and text that is no date
    // all give the key -1.
    for (const char* bad :
         {"", "garbage", "20-13-01 10:00", "20-01-01 24:00", "20-01-01 PM 13:00", "20-01-01"})
        EXPECT_EQ(sentSortKey(bad), -1) << bad;
}

// A pair written record by record, with the fields the list shows.
class MailListRowsTest : public ::testing::Test {
  protected:
    // One mail to write: its list fields, a body of `size` bytes of 'x', and the deleted flag.
    struct Row {
        const char* party;
        const char* subject;
        const char* date;
        int size;
        bool deleted;
    };
    // Rows are appended in order, so the first row becomes record 1 and the mails' bytes lie end
    // to end in the data file.
    void build(std::initializer_list<Row> rows) {
        MailboxFile box;
        ASSERT_TRUE(box.createPair(index(), true));
        ASSERT_TRUE(box.openData(true));
        for (const Row& row : rows) {
            MailRecord r;
            r.setParty(row.party);
            r.setSubject(row.subject);
            r.setDateText(row.date);
            r.deleted = row.deleted;
            ASSERT_TRUE(box.appendMailBytes(std::string(static_cast<size_t>(row.size), 'x'), r));
        }
        ASSERT_TRUE(box.commit());
    }
    std::string index() const { return dir.file("box.hdx"); }
    std::vector<std::string> subjects(const MailListRows& rows) const {
        std::vector<std::string> out;
        for (int32_t n : rows.numbers) out.push_back(rows.index->readRecord(n)->subjectString());
        return out;
    }
    TempDir dir;
};

// Record 2 is deleted, so the live list holds 3 then 1, highest number first, and reports that
// deleted mails exist; the deleted view lists only record 2.
TEST_F(MailListRowsTest, NewestFirstAndTheDeletedView) {
    build({{"a", "one", "", 1, false}, {"b", "two", "", 1, true}, {"c", "three", "", 1, false}});
    Result<MailListRows> live = readMailListRows(index(), false);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->numbers, (std::vector<int32_t>{3, 1}));
    EXPECT_TRUE(live->hasDeleted);
    Result<MailListRows> deleted = readMailListRows(index(), true);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->numbers, (std::vector<int32_t>{2}));
}

// Orders traced from these rows: by party ann(2), bob(1), cid(3); by subject Alpha, beta, gamma;
// by sent date 19-12-01 (3), 20-03-03 11:00 (2), then PM 01:00 (1); by size 100, 9000, 20000.
TEST_F(MailListRowsTest, SortsEachColumnByItsValue) {
    build({{"bob", "beta", "20-03-03 PM 01:00", 9000, false},
           {"ann", "Alpha", "20-03-03 11:00", 100, false},
           {"cid", "gamma", "19-12-01 10:00", 20000, false}});
    struct Case {
        MailListColumn column;
        bool ascending;
        std::vector<int32_t> want;
    };
    const Case cases[] = {
        {MailListColumn::Number, true, {1, 2, 3}}, {MailListColumn::Number, false, {3, 2, 1}},
        {MailListColumn::Party, true, {2, 1, 3}},  {MailListColumn::Subject, true, {2, 1, 3}},
        {MailListColumn::Sent, true, {3, 2, 1}},   {MailListColumn::Sent, false, {1, 2, 3}},
        {MailListColumn::Size, true, {2, 1, 3}},   {MailListColumn::Size, false, {3, 1, 2}},
    };
    Result<MailListRows> rows = readMailListRows(index(), false);
    ASSERT_TRUE(rows);
    // Each case sorts the vector left by the case before it. No two rows tie in any column, so the
    // result does not depend on that earlier order.
    for (const Case& c : cases) {
        ASSERT_TRUE(sortMailListRows(*rows->index, rows->numbers, c.column, c.ascending));
        EXPECT_EQ(rows->numbers, c.want) << static_cast<int>(c.column) << " " << c.ascending;
    }
}

// Results are positions in the listed rows, not record numbers. Position 0 is record 3 (ann,
// other), 1 is record 2 (bob, lunch again) and 2 is record 1 (Ann, Lunch). So "o" matches only
// positions 0 and 1, and a start past the end gives an empty result, not an error.
TEST_F(MailListRowsTest, FindSearchesFromTheStartRowIgnoringCase) {
    build({{"Ann", "Lunch", "", 1, false},
           {"bob", "lunch again", "", 1, false},
           {"ann", "other", "", 1, false}});
    Result<MailListRows> rows = readMailListRows(index(), false);  // rows: 3, 2, 1
    ASSERT_TRUE(rows);
    struct Case {
        size_t start;
        bool party, subject;
        const char* text;
        std::vector<size_t> want;
    };
    const Case cases[] = {
        {0, true, false, "ANN", {0, 2}}, {1, true, false, "ann", {2}}, {0, false, true, "LUNCH", {1, 2}},
        {0, true, true, "o", {0, 1}},    {0, false, false, "ann", {}}, {0, true, true, "", {}},
        {5, true, true, "a", {}},
    };
    for (const Case& c : cases) {
        Result<std::vector<size_t>> found =
            findMailListRows(*rows->index, rows->numbers, c.start, c.party, c.subject, c.text);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, c.want) << c.text << " from " << c.start;
    }
}

// Only whole records inside the file are listed. A count of 50 over two records lists both, a
// negative count lists none, and a torn second record leaves just record 1. Only the 40 bytes
// without the magic make reading fail.
TEST_F(MailListRowsTest, DamagedIndexesListWhatTheyHold) {
    // A count larger than the records, a count that is negative, a torn
    // record at the end, and an index without the magic.
    std::string rec1 = rawRecord(1, "first", 0, 1), rec2 = rawRecord(2, "second", 1, 1);
    const std::pair<std::string, std::vector<int32_t>> cases[] = {
        {header(50) + rec1 + rec2, {2, 1}},
        {header(-3) + rec1, {}},
        {header(2) + rec1 + rec2.substr(0, 100), {1}},
    };
    for (const auto& [bytes, want] : cases) {
        dir.write("box.hdx", bytes);
        dir.write("box.hdb", "ab");
        Result<MailListRows> rows = readMailListRows(index(), false);
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->numbers, want);
    }
    dir.write("box.hdx", std::string(40, 'z'));
    Result<MailListRows> rows = readMailListRows(index(), false);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().text, "This is not an Vivorizud mailbox!");
}

// The mails are 10 and 20 bytes, so record 2 lies at offset 10 and is 20 bytes long. That is why
// the copy holds 20 'x' characters, and why shrinking the data file to 5 bytes below puts the mail
// outside the data.
TEST_F(MailListRowsTest, ViewCopyMarksReadAndCopiesPrivately) {
    build({{"a", "one", "", 10, false}, {"b", "two", "", 20, false}});
    MailboxFile box;
    ASSERT_TRUE(box.openIndex(index()));
    MailRecord r = *box.readRecord(2);
    r.status = MailRecord::kStatusImported;
    ASSERT_TRUE(box.writeRecord(2, r));
    box.close();

    Result<MailViewCopy> copy = copyMailForView(index(), 2);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->wasUnread);
    EXPECT_EQ(*readWholeFile(copy->path, 1000), std::string(20, 'x'));
    // The copy is readable only by its owner, inside a folder only the owner can enter.
    struct stat st;
    ASSERT_EQ(::stat(copy->path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folderOf(copy->path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(iendsWith(copy->path, ".eml"));
    ::unlink(copy->path.c_str());
    ASSERT_TRUE(box.openIndex(index()));
    EXPECT_EQ(box.readRecord(2)->status, 1) << "only the unread bit is cleared";

    // The first view cleared the unread state, so viewing again reports the mail as already read.
    Result<MailViewCopy> again = copyMailForView(index(), 2);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->wasUnread);
    ::unlink(again->path.c_str());

    // Record numbers run from 1 to the count, so 0, 3 and -1 fail with the list-reading message.
    for (int32_t bad : {0, 3, -1}) {
        Result<MailViewCopy> none = copyMailForView(index(), bad);
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().text, "Failed to read mail list.");
    }
    dir.write("box.hdb", "short");
    Result<MailViewCopy> outside = copyMailForView(index(), 2);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().text, "Failed to find mail data.");
}

}  // namespace
}  // namespace viv::store
