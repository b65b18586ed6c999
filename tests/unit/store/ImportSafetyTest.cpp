// The import's guards: a damaged Inbox is refused untouched, and the note an
// interrupted import leaves deletes a source only when the Inbox proves that
// it holds that source's mail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "StoreTestSupport.h"
#include "platform/Files.h"
#include "store/AppendEmlFile.h"
#include "store/CompactMailbox.h"
#include "store/DeleteMails.h"
#include "store/ImportDownloads.h"
#include "store/MailboxFile.h"
#include "store/MailboxPaths.h"
#include "store/OpenMailFile.h"
#include "store/PendingImport.h"

namespace viv::store {
namespace {

using test::header;
using test::liveMails;
using test::mailText;
using test::rawRecord;

// Lists the first member of each live Inbox mail pair, which these tests compare as the subject,
// in record order.
std::vector<std::string> subjects(const TempDir& dir) {
    std::vector<std::string> out;
    for (auto& m : liveMails(dir, "hinbox")) out.push_back(m.first);
    return out;
}

TEST(ImportSafety, DamagedInboxIsRefusedAndLeftByteForByte) {
    std::string old = mailText("old");
    // Each case is an Inbox whose index or data file proves damage. An import must then report
    // kDamagedMailbox, import nothing, and leave the index, the data file (or its absence) and the
    // download unchanged.
    struct Case {
        const char* what;
        std::string index;
        std::optional<std::string> data;  // nullopt: no data file
    };
    const Case cases[] = {
        {"negative count", header(-1) + rawRecord(1, "old", 0, static_cast<int32_t>(old.size())), old},
        {"records but no data file", header(1) + rawRecord(1, "old", 0, static_cast<int32_t>(old.size())),
         std::nullopt},
        {"data file shorter than the records",
         header(2) + rawRecord(1, "a", 0, 10) + rawRecord(2, "b", 10, 500), old.substr(0, 100)},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("hinbox.hdx", c.index);
        if (c.data)
            dir.write("hinbox.hdb", *c.data);
        dir.write("dwnld1.eml", mailText("new"));
        ImportResult r = importDownloads(dir.path());
        EXPECT_EQ(r.imported, 0) << c.what;
        EXPECT_EQ(r.error, kDamagedMailbox) << c.what;
        EXPECT_EQ(dir.read("hinbox.hdx"), c.index) << c.what;
        if (c.data) {
            EXPECT_EQ(dir.read("hinbox.hdb"), *c.data) << c.what;
        } else {
            EXPECT_FALSE(fileExists(dir.file("hinbox.hdb"))) << c.what;
        }
        EXPECT_EQ(dir.read("dwnld1.eml"), mailText("new")) << c.what;
    }
}

// What a killed import leaves is not damage: records and bytes past the count.
TEST(ImportSafety, UncountedLeftoversAndAMissingEmptyDataFileAreNoDamage) {
    // A record and bytes beyond the header's count are treated as unused leftovers from a killed
    // write, not as damage.
    std::string old = mailText("old");
    int32_t size = static_cast<int32_t>(old.size());
    struct Case {
        const char* what;
        std::string index;
        std::optional<std::string> data;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"record and bytes past the count",
         header(1) + rawRecord(1, "old", 0, size) + rawRecord(2, "x", size, 9),
         old + "leftover!",
         {"old", "new"}},
        {"empty index, no data file", header(0), std::nullopt, {"new"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("hinbox.hdx", c.index);
        if (c.data)
            dir.write("hinbox.hdb", *c.data);
        dir.write("dwnld1.eml", mailText("new"));
        ImportResult r = importDownloads(dir.path());
        EXPECT_EQ(r.error, "") << c.what;
        EXPECT_EQ(r.imported, 1) << c.what;
        EXPECT_EQ(subjects(dir), c.expected) << c.what;
        EXPECT_EQ(liveMails(dir, "hinbox").back().second, mailText("new")) << c.what;
    }
}

// An import stopped between its note and its deletions, made by hand: the
// downloads appended (and committed when `commit`), the note written, every
// file still there.
struct Interrupted {
    // The download texts, in the order they were appended.
    std::vector<std::string> mails;
    // One note entry per download, naming the record that holds its copy and the file's identity.
    std::vector<PendingSource> note;
};

// Appends one older mail through AppendEmlFile and removes its source file. It then appends three
// downloads directly through MailboxFile and records each one's record number, data span, device,
// inode and file name. The note is written after sync and before the optional commit. An
// uncommitted note therefore names records that the index count does not cover.
Interrupted interruptImport(TempDir& dir, bool commit) {
    Interrupted s;
    EXPECT_TRUE(AppendEmlFile(dir.file("hinbox.hdx"), dir.write("old.eml", mailText("old"))));
    ::unlink(dir.file("old.eml").c_str());
    MailboxFile box;
    EXPECT_TRUE(box.openIndex(dir.file("hinbox.hdx")));
    EXPECT_TRUE(box.openData(true));
    for (int i = 1; i <= 3; ++i) {
        std::string name = "dwnld" + std::to_string(i) + ".eml";
        s.mails.push_back(mailText("new " + std::to_string(i)));
        std::string path = dir.write(name, s.mails.back());
        Result<UniqueFd> fd = openMailFile(path);
        EXPECT_TRUE(fd);
        struct stat st;
        ::fstat(fd->get(), &st);
        MailRecord record;
        record.setSubject("new " + std::to_string(i));
        EXPECT_TRUE(box.appendMailFromFd(fd->get(), -1, record));
        // Closes each source before the next file is written.
        fd->reset();
        s.note.push_back(PendingSource{record.number, record.dataOffset, record.dataSize,
                                       static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                                       name});
    }
    EXPECT_TRUE(box.sync());
    EXPECT_TRUE(writePendingImport(dir.file("hinbox.hdx"), s.note));
    if (commit) {
        EXPECT_TRUE(box.commit());
    }
    return s;
}

size_t downloadsLeft(const TempDir& dir) {
    return downloadedMailFiles(dir.path()).size();
}

// After a commit, the note's records lie within the count and hold the sources' bytes. Each source
// is deleted, nothing is imported twice, and the note is removed.
TEST(ImportSafety, CommittedNoteDeletesItsSourcesWithoutImportingThem) {
    TempDir dir;
    interruptImport(dir, true);
    ImportResult r = importDownloads(dir.path());
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(subjects(dir), (std::vector<std::string>{"old", "new 1", "new 2", "new 3"}));
    EXPECT_EQ(downloadsLeft(dir), 0u);
    EXPECT_FALSE(fileExists(pendingImportPathOf(dir.file("hinbox.hdx"))));
}

// Any other operation on the Inbox settles the note first, before it can
// renumber or move the records the note names.
TEST(ImportSafety, OtherOperationsSettleTheNoteBeforeChangingRecords) {
    TempDir dir;
    interruptImport(dir, true);
    // Deleting and compacting away record 1 would renumber records 2..4. By then the downloads are
    // already gone, which shows that the note was settled before the compaction changed anything.
    ASSERT_EQ(setDeletedFlags(dir.file("hinbox.hdx"), {1}, true), 1);
    ASSERT_TRUE(compactPair(dir.file("hinbox.hdx")));
    EXPECT_EQ(downloadsLeft(dir), 0u);
    (void)importDownloads(dir.path());
    EXPECT_EQ(subjects(dir), (std::vector<std::string>{"new 1", "new 2", "new 3"}));
}

// The count alone proves nothing: mails added by another operation after an
// import that never committed reach the note's record numbers too.
TEST(ImportSafety, UncommittedNoteDeletesNothingEvenWhenTheCountGrewPastIt) {
    // The note's records were never committed. A second writer then appends three mails at the
    // same record numbers 2..4 and commits, so the count covers the note while those records hold
    // other mail.
    TempDir dir;
    Interrupted s = interruptImport(dir, false);
    {
        // A writer that knows nothing of the note.
        MailboxFile box;
        ASSERT_TRUE(box.openIndex(dir.file("hinbox.hdx")));
        ASSERT_TRUE(box.openData(false));
        for (const char* other : {"moved a", "moved b", "moved c"}) {
            MailRecord record;
            record.setSubject(other);
            ASSERT_TRUE(box.appendMailBytes(mailText(other), record));
        }
        ASSERT_TRUE(box.commit());
    }
    // The count is 4 (old plus three others), so a check by count alone would wrongly accept the
    // note.
    ASSERT_EQ(test::readIndex(dir.read("hinbox.hdx")).size(), 4u) << "the count reached the note's records";
    ImportResult r = importDownloads(dir.path());
    EXPECT_EQ(r.error, "");
    // All three downloads are kept and imported again after the other mails, so record 4 holds the
    // first download.
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(subjects(dir),
              (std::vector<std::string>{"old", "moved a", "moved b", "moved c", "new 1", "new 2", "new 3"}));
    EXPECT_EQ(liveMails(dir, "hinbox")[4].second, s.mails[0]);
}

TEST(ImportSafety, NoteSparesASourceThatIsNotTheImportedFile) {
    TempDir dir;
    Interrupted s = interruptImport(dir, true);
    // dwnld1.eml deleted and a new download took its name; dwnld2.eml
    // rewritten in place with other bytes of the same length.
    ::unlink(dir.file("dwnld1.eml").c_str());
    dir.write("dwnld1.eml", mailText("next"));
    std::string changed = s.mails[1];
    changed.back() = 'X';
    int fd = ::open(dir.file("dwnld2.eml").c_str(), O_WRONLY);
    ASSERT_TRUE(writeAllAt(fd, changed.data(), changed.size(), 0));
    ::close(fd);
    ImportResult r = importDownloads(dir.path());
    // Only dwnld3.eml matches its note entry and is deleted. The other two are imported as new
    // mail, and the changed bytes are what is stored.
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(subjects(dir), (std::vector<std::string>{"old", "new 1", "new 2", "new 3", "next", "new 2"}));
    EXPECT_EQ(liveMails(dir, "hinbox")[5].second, changed);
}

TEST(ImportSafety, DamagedNoteDeletesNothing) {
    const std::string names[] = {"dwnld1.eml", "dwnld2.eml", "dwnld3.eml"};
    struct Case {
        const char* what;
        std::string (*damage)(const std::string& note);
    };
    // Each case damages the note text in a different way. Settling must then delete no source but
    // still remove the note.
    const Case cases[] = {
        {"cut in its last line", [](const std::string& n) { return n.substr(0, n.size() - 4); }},
        {"other first line", [](const std::string& n) { return "X" + n; }},
        {"garbage", [](const std::string&) { return std::string("\x01\x02 not a note\n"); }},
        {"empty", [](const std::string&) { return std::string(); }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        interruptImport(dir, true);
        std::string notePath = pendingImportPathOf(dir.file("hinbox.hdx"));
        dir.write("hinbox.hdx.import", c.damage(dir.read("hinbox.hdx.import")));
        settlePendingImport(dir.file("hinbox.hdx"));
        for (const auto& n : names) EXPECT_TRUE(fileExists(dir.file(n))) << c.what << ": " << n;
        EXPECT_FALSE(fileExists(notePath)) << c.what;
    }
}

TEST(ImportSafety, NoteTextReadsBackAndRefusesEverythingElse) {
    // Fields are record number, data offset, data size, device, inode and name. Names with spaces
    // and upper case survive the round trip, and so does an inode beyond 32 bits.
    std::vector<PendingSource> sources = {{2, 0, 10, 2049, 123456789012ull, "dwnld1.eml"},
                                          {3, 10, 20, 2049, 7, "DWNLD-x y.EML"}};
    std::string text = formatPendingImport(sources);
    auto back = parsePendingImport(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].inode, 123456789012ull);
    EXPECT_EQ((*back)[1].name, "DWNLD-x y.EML");
    EXPECT_EQ((*back)[1].dataOffset, 10);
    // An empty source list formats to a note that still parses.
    EXPECT_TRUE(parsePendingImport(formatPendingImport({})));

    // Each bad line is tested after the note's valid first line, so only that line is at fault.
    std::string first = text.substr(0, text.find('\n') + 1);
    const char* bad[] = {
        "2 0 10 1 1 ../dwnld1.eml\n",
        "2 0 10 1 1 old.eml\n",
        "2 0 10 1 1 dwnld/x.eml\n",
        "2 0 10 1 1 dwnld\n.eml\n",
        "0 0 10 1 1 dwnld1.eml\n",
        "-2 0 10 1 1 dwnld1.eml\n",
        "2 2147483647 10 1 1 dwnld1.eml\n",
        "2 0 10 1 dwnld1.eml\n",
        "2 0 +10 1 1 dwnld1.eml\n",
        "2 0 10 1 99999999999999999999999 dwnld1.eml\n",
        "2 0 10 1 1 dwnld1.eml",
    };
    for (const char* line : bad) EXPECT_FALSE(parsePendingImport(first + line)) << line;
    std::string many = first;
    // kMaxPendingSources + 1 entries is one more than a batch can hold, so the note is refused.
    for (size_t i = 0; i <= kMaxPendingSources; ++i) many += "2 0 10 1 1 dwnld1.eml\n";
    EXPECT_FALSE(parsePendingImport(many)) << "more lines than a batch";
}

}  // namespace
}  // namespace viv::store
