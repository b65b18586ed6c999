/*
 * Checks MailboxFile, which keeps mails as an index file (a 16-byte header and 240-byte records)
 * beside a data file holding the mails end to end, and MailboxPaths, which names those files and
 * mailboxes. The tests cover the exact record bytes and how texts and arbitrary bytes are encoded
 * and decoded. They cover how openIndex and openPairChecked treat damaged or foreign index files,
 * the kind and code each failure carries, range checks on where a record points, and the signed
 * 32-bit data limit. They also check that batch reads and batch appends give what one-by-one calls
 * give. Pairs come from MailboxFile itself or from raw bytes built with header() and rawRecord().
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <span>
#include <vector>

#include "StoreTestSupport.h"
#include "store/MailboxFile.h"
#include "store/MailboxPaths.h"

namespace viv::store {
namespace {

using test::header;
using test::le32;
using test::rawRecord;

// openIndex creates the missing index and openData(true) the data file. The second record shows
// the layout: number at 0, date text at 4, party at 24, subject at 124, the attachment flag at
// 224, and data offset and size as little-endian 32-bit values at 228 and 232. The HTML and
// deleted flags are at 236 and 237, and status at 238. Its offset is 4 because the first mail took
// data bytes 0 to 3.
TEST(MailRecordLayout, AppendedRecordIsStoredByteForByte) {
    TempDir dir;
    MailboxFile box;
    ASSERT_TRUE(box.openIndex(dir.file("box.hdx")));
    ASSERT_TRUE(box.openData(true));
    MailRecord first;
    first.setSubject("first");
    ASSERT_TRUE(box.appendMailBytes("AAAA", first));
    MailRecord r;
    r.setDateText("20-03-03 10:20");
    r.setParty("Ann");
    r.setSubject("Hi");
    r.hasAttachments = 1;
    r.isHtml = 1;
    r.status = 3;
    r.deleted = 1;
    ASSERT_TRUE(box.appendMailBytes("mail-two", r));
    ASSERT_TRUE(box.commit());
    box.close();

    std::string index = dir.read("box.hdx");
    // 16 header bytes plus two 240-byte records, 496 bytes in all.
    ASSERT_EQ(index.size(), 16u + 2 * 240);
    std::string expected = header(2);
    expected += rawRecord(1, "first", 0, 4);
    expected[16 + 238] = 0;  // a record built by hand has status 0 here
    std::string second(240, '\0');
    second.replace(0, 4, test::le32Bytes(2));
    second.replace(4, 14, "20-03-03 10:20");
    second.replace(24, 3, "Ann");
    second.replace(124, 2, "Hi");
    second[224] = 1;
    second.replace(228, 4, test::le32Bytes(4));
    second.replace(232, 4, test::le32Bytes(8));
    second[236] = 1;
    second[237] = 1;
    second[238] = 3;
    expected += second;
    // Compared byte by byte so that a failure names the first differing offset.
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(static_cast<uint8_t>(index[i]), static_cast<uint8_t>(expected[i])) << "byte " << i;
    }
    EXPECT_EQ(dir.read("box.hdb"), "AAAAmail-two");
}

// Party and subject hold at most 99 characters before their terminating zero, and the date at most
// 19, so longer texts are cut instead of spilling into the next field.
TEST(MailRecordLayout, LongTextsAreCutAndNulTerminated) {
    MailRecord r;
    r.setParty(std::string(300, 'p'));
    r.setSubject(std::string(300, 's'));
    r.setDateText(std::string(40, 'd'));
    auto b = r.encode();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[24]), 99), std::string(99, 'p'));
    EXPECT_EQ(b[24 + 99], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[124]), 99), std::string(99, 's'));
    EXPECT_EQ(b[124 + 99], 0);
    EXPECT_EQ(b[4 + 19], 0);
    EXPECT_EQ(r.partyString().size(), 99u);
}

// Four 0xFF bytes read as -1 in every 32-bit field. Text fields with no zero byte still stop at
// their field size, so decoding stays within the 240 bytes, and a nonzero deleted byte counts as
// deleted.
TEST(MailRecordLayout, RecordOfAllFFIsDecodedSafely) {
    std::string ff(240, '\xFF');
    MailRecord r = MailRecord::decode(reinterpret_cast<const uint8_t*>(ff.data()));
    EXPECT_EQ(r.number, -1);
    EXPECT_EQ(r.dataOffset, -1);
    EXPECT_EQ(r.dataSize, -1);
    EXPECT_EQ(r.partyString().size(), 99u);
    EXPECT_EQ(r.subjectString().size(), 99u);
    EXPECT_EQ(r.dateString().size(), 19u);
    EXPECT_TRUE(r.isDeleted());
}

// Index files as found on disk, and what opening them gives.
struct IndexCase {
    const char* name;
    std::string bytes;
    bool opens;
    // The count reported after opening, which may differ from the count written in the header.
    int32_t count;
    bool rewritten;  // openIndex wrote a fresh header
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.name;
}

class IndexOpen : public ::testing::TestWithParam<IndexCase> {};

// Each case writes its index beside a 100-byte data file. A refused file must come back unchanged;
// an accepted one is either untouched or replaced by an empty header.
TEST_P(IndexOpen, CountIsClampedAndMagicChecked) {
    const IndexCase& c = GetParam();
    TempDir dir;
    dir.write("box.hdx", c.bytes);
    dir.write("box.hdb", std::string(100, 'x'));
    MailboxFile box;
    Status st = box.openIndex(dir.file("box.hdx"));
    ASSERT_EQ(st.ok(), c.opens) << c.name;
    if (!c.opens) {
        EXPECT_EQ(st.error().code, kErrNotMailbox);
        EXPECT_EQ(st.error().text, "This is not an Vivorizud mailbox!");
        EXPECT_EQ(dir.read("box.hdx"), c.bytes) << "a file that is not a mailbox is never written";
        return;
    }
    EXPECT_EQ(box.count(), c.count);
    box.close();
    if (c.rewritten)
        EXPECT_EQ(dir.read("box.hdx"), header(0));
    else
        EXPECT_EQ(dir.read("box.hdx"), c.bytes);
}

// Files shorter than a header (0 or 15 bytes) are replaced by a count-zero header. A whole header
// is kept as written even when its count is off: -1 opens as 0, INT32_MAX over two whole records
// opens as 2, and 3 over one record and 100 stray bytes opens as 1. Files lacking the magic are
// refused.
INSTANTIATE_TEST_SUITE_P(
    BadIndexFiles, IndexOpen,
    ::testing::Values(
        IndexCase{"empty", "", true, 0, true},
        IndexCase{"fifteen_bytes", std::string(15, 'z'), true, 0, true},
        IndexCase{"sixteen_bytes_header", header(0), true, 0, false},
        IndexCase{"count_minus_one", header(-1) + rawRecord(1, "a", 0, 1), true, 0, false},
        IndexCase{"count_int_max", header(INT32_MAX) + rawRecord(1, "a", 0, 1) + rawRecord(2, "b", 1, 1),
                  true, 2, false},
        IndexCase{"partial_tail", header(3) + rawRecord(1, "a", 0, 1) + std::string(100, 'q'), true, 1,
                  false},
        IndexCase{"wrong_magic", std::string("\0\0\0\0MailboxFilx\0", 16), false, 0, false},
        IndexCase{"text_file", std::string("This is a letter, not a mailbox.\n"), false, 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MailboxFile, FailuresCarryTheirKind) {
    // A damaged pair is Malformed; a folder or file that cannot be used is
    // LocalFile, and only within that kind is the code an errno value or a
    // mailbox limit.
    TempDir dir;
    dir.write("magic.hdx", std::string(16, 'M'));
    dir.write("magic.hdb", "");
    // The one record points at offset 1000 while the data holds 5 bytes, so the record opens and
    // decodes but its mail cannot be read.
    dir.write("good.hdx", header(1) + rawRecord(1, "far", 1000, 5));
    dir.write("good.hdb", "12345");
    // Because taken.hdx exists, createPair on that name fails with EEXIST; being empty, it is also
    // no mailbox for the checked open.
    dir.write("taken.hdx", "");
    dir.write("nodata.hdx", header(0));
    struct Case {
        const char* name;
        std::function<Status(MailboxFile&)> run;
        ErrorKind kind;
        int code;
    } cases[] = {
        {"index without the magic", [&](MailboxFile& b) { return b.openPairChecked(dir.file("magic.hdx")); },
         ErrorKind::Malformed, kErrNotMailbox},
        {"record past the data",
         [&](MailboxFile& b) -> Status {
             Status st = b.openPairChecked(dir.file("good.hdx"));
             if (!st)
                 return st;
             Result<MailRecord> r = b.readRecord(1);
             if (!r)
                 return r.error();
             Result<std::string> mail = b.readMail(*r, 1 << 20);
             return mail ? Status::success() : Status(mail.error());
         },
         ErrorKind::Malformed, kErrBadRecord},
        {"no such record",
         [&](MailboxFile& b) -> Status {
             Status st = b.openIndex(dir.file("good.hdx"));
             if (!st)
                 return st;
             Result<MailRecord> r = b.readRecord(7);
             return r ? Status::success() : Status(r.error());
         },
         ErrorKind::Malformed, kErrBadRecord},
        {"folder missing", [&](MailboxFile& b) { return b.createPair(dir.file("none/box.hdx"), true); },
         ErrorKind::LocalFile, ENOENT},
        {"name taken", [&](MailboxFile& b) { return b.createPair(dir.file("taken.hdx"), true); },
         ErrorKind::LocalFile, EEXIST},
        {"empty index", [&](MailboxFile& b) { return b.openPairChecked(dir.file("taken.hdx")); },
         ErrorKind::Malformed, kErrNotMailbox},
        {"data file missing", [&](MailboxFile& b) { return b.openPairChecked(dir.file("nodata.hdx")); },
         ErrorKind::LocalFile, ENOENT},
    };
    // Each case runs on a fresh MailboxFile. isNameTaken must agree only with the LocalFile and
    // EEXIST pair, and none of these failures is a full mailbox.
    for (const Case& c : cases) {
        MailboxFile box;
        Status st = c.run(box);
        ASSERT_FALSE(st) << c.name;
        EXPECT_EQ(st.error().kind, c.kind) << c.name << ": " << st.error().text;
        EXPECT_EQ(st.error().code, c.code) << c.name << ": " << st.error().text;
        EXPECT_EQ(isNameTaken(st.error()), c.kind == ErrorKind::LocalFile && c.code == EEXIST) << c.name;
        EXPECT_FALSE(isMailboxFull(st.error())) << c.name;
    }
}

// Opening an index that does not exist creates it with a count-zero header.
TEST(MailboxFile, MissingIndexIsCreatedWithCountZero) {
    TempDir dir;
    MailboxFile box;
    ASSERT_TRUE(box.openIndex(dir.file("new.hdx")));
    box.close();
    EXPECT_EQ(dir.read("new.hdx"), header(0));
}

// Unlike openIndex, the checked open refuses a 15-byte index and leaves it as it was. It also
// needs the data file, and given the data file's path it still opens the pair.
TEST(MailboxFile, CheckedOpenRefusesShortIndexAndWrongMagicAndMissingData) {
    TempDir dir;
    MailboxFile box;
    dir.write("short.hdx", std::string(15, '\0'));
    dir.write("short.hdb", "");
    EXPECT_EQ(box.openPairChecked(dir.file("short.hdx")).error().code, kErrNotMailbox);
    EXPECT_EQ(dir.read("short.hdx"), std::string(15, '\0'));
    dir.write("magic.hdx", std::string(16, 'M'));
    dir.write("magic.hdb", "");
    EXPECT_EQ(box.openPairChecked(dir.file("magic.hdx")).error().code, kErrNotMailbox);
    dir.write("nodata.hdx", header(0));
    EXPECT_FALSE(box.openPairChecked(dir.file("nodata.hdx")));
    dir.write("good.hdb", "");
    dir.write("good.hdx", header(0));
    EXPECT_TRUE(box.openPairChecked(dir.file("good.hdb")));
}

// Records whose offset and size do not lie inside the data file.
TEST(MailboxFile, OffsetsOutsideTheDataFileAreRejected) {
    TempDir dir;
    // Records 2, 3 and 4 point outside the 10-byte data: offset -5, bytes 8 to 17, and offset and
    // size -1 from the all-0xFF record.
    dir.write("box.hdx", header(4) + rawRecord(1, "ok", 0, 10) + rawRecord(2, "neg", -5, 3) +
                             rawRecord(3, "past", 8, 10) + std::string(240, '\xFF'));
    dir.write("box.hdb", std::string(10, 'd'));
    MailboxFile box;
    ASSERT_TRUE(box.openIndex(dir.file("box.hdx")));
    ASSERT_TRUE(box.openData(false));
    const bool inRange[] = {true, false, false, false};
    // readRecord decodes each record without checking its range; dataInRange and readMail enforce
    // the range.
    for (int n = 1; n <= 4; ++n) {
        auto r = box.readRecord(n);
        ASSERT_TRUE(r);
        EXPECT_EQ(box.dataInRange(*r), inRange[n - 1]) << "record " << n;
        EXPECT_EQ(box.readMail(*r, 1 << 20).ok(), inRange[n - 1]) << "record " << n;
    }
    // Record numbers start at 1 and end at the count, 4 here.
    EXPECT_FALSE(box.readRecord(0));
    EXPECT_FALSE(box.readRecord(5));
}

TEST(MailboxFile, AppendPastTheSigned32BitLimitWritesNothing) {
    TempDir dir;
    MailboxFile box;
    ASSERT_TRUE(box.openIndex(dir.file("big.hdx")));
    ASSERT_TRUE(box.openData(true));
    box.close();
    // A sparse data file just below the limit.
    int fd = ::open(dir.file("big.hdb").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, INT32_MAX - 10), 0);
    ::close(fd);
    ASSERT_TRUE(box.openIndex(dir.file("big.hdx")));
    ASSERT_TRUE(box.openData(true));
    MailRecord r;
    // The full-mailbox failure must leave the count at 0, the index header unchanged and the data
    // file at its old size.
    Status st = box.appendMailBytes(std::string(100, 'm'), r);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, kErrMailboxFull);
    EXPECT_TRUE(isMailboxFull(st.error()));
    EXPECT_EQ(box.count(), 0);
    box.close();
    EXPECT_EQ(dir.read("big.hdx"), header(0));
    struct stat s;
    ASSERT_EQ(::stat(dir.file("big.hdb").c_str(), &s), 0);
    EXPECT_EQ(s.st_size, INT32_MAX - 10);
}

// The header counts one record, but 100 stray bytes follow it. The append puts record 2 right
// after the counted record, overwriting the stray bytes. Its data offset is 1, the end of the
// one-byte data file.
TEST(MailboxFile, AppendOverwritesAPartialTailAtTheCountedEnd) {
    TempDir dir;
    dir.write("box.hdx", header(1) + rawRecord(1, "a", 0, 1) + std::string(100, 'q'));
    dir.write("box.hdb", "a");
    MailboxFile box;
    ASSERT_TRUE(box.openIndex(dir.file("box.hdx")));
    ASSERT_TRUE(box.openData(true));
    MailRecord r;
    r.setSubject("b");
    ASSERT_TRUE(box.appendMailBytes("b", r));
    ASSERT_TRUE(box.commit());
    box.close();
    auto records = test::readIndex(dir.read("box.hdx"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].number, 2);
    EXPECT_EQ(records[1].subject, "b");
    EXPECT_EQ(records[1].offset, 1);
}

// A source pair of `count` mails of varied sizes (one over a megabyte), the
// k-th mail made of the letter 'a' + k % 26.
void makeSource(TempDir& dir, const std::string& stem, int count) {
    MailboxFile box;
    ASSERT_TRUE(box.createPair(dir.file(stem + ".hdx"), false));
    for (int k = 0; k < count; ++k) {
        // Sizes run from 1 to 300 bytes. For example, mail 1 is 1 + 37 = 38 bytes and mail 10 is 1
        // + 370 % 300 = 71 bytes; mail 7 alone is 1,500,000 bytes.
        size_t size = k == 7 ? 1500000 : static_cast<size_t>(1 + (k * 37) % 300);
        MailRecord r;
        r.setSubject("mail " + std::to_string(k));
        // Status cycles through 0 to 3, so every value appears in the copies.
        r.status = static_cast<uint8_t>(k % 4);
        ASSERT_TRUE(box.appendMailBytes(std::string(size, static_cast<char>('a' + k % 26)), r));
    }
    ASSERT_TRUE(box.commit());
}

TEST(MailboxFile, ReadRecordsReadsWhatReadRecordReads) {
    TempDir dir;
    makeSource(dir, "src", 600);
    MailboxFile box;
    ASSERT_TRUE(box.openIndex(dir.file("src.hdx")));
    std::vector<MailRecord> many(599);
    // A span of 599 records starting at record 2 covers records 2 to 600, the last one present.
    ASSERT_TRUE(box.readRecords(2, many));
    for (int32_t n = 2; n <= 600; ++n) {
        auto one = box.readRecord(n);
        ASSERT_TRUE(one);
        EXPECT_EQ(one->encode(), many[static_cast<size_t>(n - 2)].encode()) << "record " << n;
    }
    std::vector<MailRecord> past(2);
    // Two records from 600 would need record 601, and record 0 does not exist, so both fail, while
    // a one-record span from 600 succeeds.
    EXPECT_FALSE(box.readRecords(600, past)) << "record 601 does not exist";
    EXPECT_FALSE(box.readRecords(0, past));
    EXPECT_TRUE(box.readRecords(600, std::span(past.data(), 1)));
}

// Runs of neighbouring mails, single mails and a run across the batch size,
// appended at once, give the files that appending them one by one gives.
TEST(MailboxFile, BatchAppendWritesWhatSingleAppendsWrite) {
    TempDir dir;
    makeSource(dir, "src", 600);
    MailboxFile source;
    ASSERT_TRUE(source.openPairChecked(dir.file("src.hdx")));
    std::vector<MailRecord> picked;
    for (int32_t n = 1; n <= 600; ++n) {
        // Takes runs 3 to 9 (holding record 8, the 1,500,000-byte mail) and 200 to 520 (321
        // neighbouring mails), every fifth mail elsewhere, and the last mail.
        bool take = (n >= 3 && n <= 9) || n % 5 == 0 || (n >= 200 && n <= 520) || n == 600;
        if (take)
            picked.push_back(*source.readRecord(n));
    }
    // Record 4 appears again at the end, so its bytes are copied a second time.
    picked.push_back(*source.readRecord(4));  // a mail taken twice
    std::vector<MailRecord> batch = picked;
    MailboxFile one, all;
    ASSERT_TRUE(one.createPair(dir.file("one.hdx"), false));
    ASSERT_TRUE(all.createPair(dir.file("all.hdx"), false));
    for (auto& r : picked) ASSERT_TRUE(one.appendMailFrom(source, r));
    ASSERT_TRUE(all.appendMailsFrom(source, batch));
    // Called only on the batch-written pair, between the append and the commit; the files must
    // still equal the one-by-one pair byte for byte.
    all.startDataWriteback(1);
    ASSERT_TRUE(one.commit());
    ASSERT_TRUE(all.commit());
    EXPECT_EQ(all.count(), static_cast<int32_t>(picked.size()));
    EXPECT_EQ(all.dataEnd(), one.dataEnd());
    one.close();
    all.close();
    // The batch call leaves each passed record encoded the same as the single calls leave theirs.
    for (size_t i = 0; i < picked.size(); ++i) EXPECT_EQ(batch[i].encode(), picked[i].encode()) << i;
    EXPECT_TRUE(dir.read("all.hdx") == dir.read("one.hdx"));
    EXPECT_TRUE(dir.read("all.hdb") == dir.read("one.hdb"));
}

TEST(MailboxFile, BatchAppendStopsAtAMailOutsideTheSource) {
    TempDir dir;
    makeSource(dir, "src", 5);
    MailboxFile source;
    ASSERT_TRUE(source.openPairChecked(dir.file("src.hdx")));
    std::vector<MailRecord> batch = {*source.readRecord(1), *source.readRecord(2), *source.readRecord(3)};
    // An offset of -1 puts the third mail outside the source data.
    batch[2].dataOffset = -1;
    MailboxFile box;
    ASSERT_TRUE(box.createPair(dir.file("box.hdx"), false));
    Status st = box.appendMailsFrom(source, batch);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, kErrBadRecord);
    EXPECT_EQ(box.count(), 2) << "the mails before it are appended";
    // The source's mails 0 and 1 are 1 and 38 bytes, so the data ends at 39.
    EXPECT_EQ(box.dataEnd(), static_cast<int64_t>(batch[0].dataSize) + batch[1].dataSize);
}

TEST(MailboxPaths, SiblingsKeepTheCaseOfTheExtension) {
    TempDir dir;
    // Index and data names differ only in the extension's last letter, which keeps its case: .hdb
    // becomes .hdx and .HDB becomes .HDX.
    EXPECT_EQ(indexPathOf("/x/box.hdb"), "/x/box.hdx");
    EXPECT_EQ(indexPathOf("/x/hinbox.HDB"), "/x/hinbox.HDX");
    EXPECT_EQ(dataPathOf(dir.file("Box.HDX")), dir.file("Box.HDB"));
    EXPECT_EQ(dataPathOf(dir.file("box.hdx")), dir.file("box.hdb"));
    dir.write("mixed.HDB", "");
    EXPECT_EQ(dataPathOf(dir.file("mixed.hdx")), dir.file("mixed.HDB")) << "the existing data file is used";
    // Kind and display name come from the file name, and the inbox and outbox names match in any
    // case.
    EXPECT_EQ(mailboxKindOf("/a/HInbox.HDX"), MailboxKind::Inbox);
    EXPECT_EQ(mailboxKindOf("/a/houtbox.hdx"), MailboxKind::Outbox);
    EXPECT_EQ(mailboxKindOf("/a/friends.hdx"), MailboxKind::User);
    EXPECT_EQ(displayNameOf("/a/friends.hdx"), "friends");
}

TEST(MailboxPaths, NewMailboxNameRules) {
    // Rejected are the empty name, path separators, "..", a tab or DEL, the characters : * ? " < >
    // |, and the system box names in any case. 200 bytes is the longest name allowed, and a name
    // of non-ASCII bytes is accepted.
    const std::pair<std::string, bool> cases[] = {
        {"friends", true},
        {"Work 2020", true},
        {"", false},
        {"a/b", false},
        {"..", false},
        {"x..y", false},
        {"tab\there", false},
        {"a\\b", false},
        {"a:b", false},
        {"a*b", false},
        {"a?b", false},
        {"a\"b", false},
        {"a<b", false},
        {"a>b", false},
        {"a|b", false},
        {"HINBOX", false},
        {"hOutBox", false},
        {"Inbox", false},
        {std::string(200, 'n'), true},
        {std::string(201, 'n'), false},
        {"\x7f", false},
        {"\xed\x8e\xb8\xec\xa7\x80", true},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(isValidMailboxName(name), ok) << name;
}

// Only files ending in .hdx, in any case, are listed. The inbox and outbox come first under their
// display names, then the other boxes in name order, and mailboxPathFor maps each display name
// back to its lower-case file.
TEST(MailboxPaths, ListShowsSystemBoxesFirstAndHidesTheirFiles) {
    TempDir dir;
    for (const char* n : {"hinbox.hdx", "HOUTBOX.HDX", "zeta.hdx", "alpha.HDX", "notes.txt", "beta.hdb"})
        dir.write(n, "");
    std::vector<std::string> expected = {"Inbox", "Outbox", "alpha", "zeta"};
    EXPECT_EQ(listMailboxes(dir.path()), expected);
    EXPECT_EQ(mailboxPathFor("/p", "Inbox"), "/p/hinbox.hdx");
    EXPECT_EQ(mailboxPathFor("/p", "Outbox"), "/p/houtbox.hdx");
    EXPECT_EQ(mailboxPathFor("/p", "zeta"), "/p/zeta.hdx");
}

}  // namespace
}  // namespace viv::store
