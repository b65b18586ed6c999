/*
 * Tests the on-disk address book, group names, recipient text and text import and export. The book
 * is a 19-byte header (a 14-byte signature, a NUL and a little-endian count) followed by fixed
 * 140-byte entries. An older layout of 135-byte entries without a group is converted on read. The
 * helpers below build these bytes by hand, so the tests compare whole files against the format
 * rather than only round-tripping through the code under test. Failure tests check the error kind
 * and message and that a file with a foreign signature is left untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "composer/AddressBookFile.h"
#include "composer/AddressGroups.h"
#include "composer/AddressImport.h"
#include "platform/Files.h"
#include "testing/TempDir.h"

namespace viv::composer {
namespace {

// Writes v as four little-endian bytes, working through the unsigned value: 2 gives 02 00 00 00,
// and -1 gives four 0xff bytes.
std::string le32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return s;
}

// Copies exactly 14 bytes of sig, so sig must be at least that long; the result is always 19
// bytes.
std::string bookHeader(const char* sig, int32_t count) {
    return std::string(sig, 14) + '\0' + le32(count);
}

// Places the name at offset 0, the address at 35 and the group at 136 in 140 zero bytes. The zero
// padding ends each text, and the caller must keep name and address short enough not to overlap.
std::string entry(const std::string& name, const std::string& mail, int32_t group) {
    std::string e(140, '\0');
    e.replace(0, name.size(), name);
    e.replace(35, mail.size(), mail);
    e.replace(136, 4, le32(group));
    return e;
}

// The older 135-byte entry has the same name and address offsets and no group field.
std::string oldEntry(const std::string& name, const std::string& mail) {
    std::string e(135, '\0');
    e.replace(0, name.size(), name);
    e.replace(35, mail.size(), mail);
    return e;
}

TEST(AddressBook, MissingFileBecomesAnEmpty19ByteBook) {
    TempDir dir;
    auto entries = readAddressBook(dir.path());
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries->empty());
    // Reading a missing book also creates it as a bare header with count 0.
    EXPECT_EQ(dir.read("addressbook.dat"), bookHeader("ADDRESSBOOK200", 0));
}

TEST(AddressBook, SavedLayoutByteForByte) {
    TempDir dir;
    std::vector<AddressEntry> in = {{std::string(50, 'n'), "a@b", 2}, {"Bo", std::string(120, 'm'), 0}};
    ASSERT_TRUE(saveAddressBook(dir.path(), in));
    // The expected bytes show the limits: a 50-byte name keeps 34 bytes and a 120-byte address
    // keeps 99.
    std::string expected = bookHeader("ADDRESSBOOK200", 2) + entry(std::string(34, 'n'), "a@b", 2) +
                           entry("Bo", std::string(99, 'm'), 0);
    EXPECT_EQ(dir.read("addressbook.dat"), expected);
    EXPECT_FALSE(fileExists(dir.file("addressbook.tmp")));
}

TEST(AddressBook, LongNamesLoseWholeCharacters) {
    // 17 two-byte characters fill 34 bytes exactly; one more byte in front
    // moves the 34-byte limit into the middle of the last one.
    const std::string ae = "\xC3\xA4";
    std::string exact, shifted = "x";
    for (int i = 0; i < 20; ++i) exact += ae, shifted += ae;
    TempDir dir;
    ASSERT_TRUE(saveAddressBook(dir.path(), {{exact, "a@b", 0}, {shifted, "a@b", 0}}));
    auto entries = readAddressBook(dir.path());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, exact.substr(0, 34));
    // shifted starts with one byte, so 34 bytes would split the 17th two-byte character; that
    // character is dropped, leaving 33 bytes.
    EXPECT_EQ((*entries)[1].name, shifted.substr(0, 33));
}

TEST(AddressBook, OlderLayoutIsConverted) {
    TempDir dir;
    dir.write("addressbook.dat", bookHeader("ADDRESSBOOK100", 3) + oldEntry("A", "a@x") +
                                     oldEntry("B", "b@x") + oldEntry("C", "c@x") + std::string(60, 'p'));
    auto entries = readAddressBook(dir.path());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[2].address, "c@x");
    EXPECT_EQ(dir.read("addressbook.dat"), bookHeader("ADDRESSBOOK200", 3) + entry("A", "a@x", 0) +
                                               entry("B", "b@x", 0) + entry("C", "c@x", 0));
    EXPECT_FALSE(fileExists(dir.file("addressbook.tmp")));
}

TEST(AddressBook, HostileFiles) {
    TempDir dir;
    // 18 bytes claiming 5 entries: too short for a header, made a new book.
    dir.write("addressbook.dat", std::string("ADDRESSBOOK200\0", 15) + std::string("\x05\0\0", 3));
    EXPECT_TRUE(readAddressBook(dir.path())->empty());
    // A count beyond the file, unterminated texts, a group out of range.
    std::string wild(140, 'W');
    dir.write("addressbook.dat", bookHeader("ADDRESSBOOK200", 5) + wild + std::string(70, 'q'));
    auto entries = readAddressBook(dir.path());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, std::string(35, 'W'));
    EXPECT_EQ((*entries)[0].address, std::string(100, 'W'));
    // An out-of-range group index is shown as the first group name.
    EXPECT_EQ(groupNameFor((*entries)[0].group, {"friend", "work"}), "friend");
    // A count of -1.
    dir.write("addressbook.dat", bookHeader("ADDRESSBOOK200", -1) + entry("x", "x@y", 0));
    EXPECT_TRUE(readAddressBook(dir.path())->empty());
    // An unknown signature is left alone.
    dir.write("addressbook.dat", "SOMETHING ELSE ENTIRELY");
    EXPECT_FALSE(readAddressBook(dir.path()));
    EXPECT_EQ(dir.read("addressbook.dat"), "SOMETHING ELSE ENTIRELY");
}

TEST(AddressBook, FailuresCarryTheirKind) {
    // A book with a foreign signature is Malformed; a folder or file that
    // cannot be used is LocalFile.
    TempDir dir;
    dir.write("foreign/addressbook.dat", "SOMETHING ELSE ENTIRELY");
    makeFolders(dir.file("folder/addressbook.dat"));
    dir.write("list.txt", "Ann\tann@example.org\r\n");
    struct Case {
        const char* name;
        std::function<Status()> run;
        ErrorKind kind;
    } cases[] = {
        {"foreign signature", [&] { return Status(readAddressBook(dir.file("foreign")).error()); },
         ErrorKind::Malformed},
        {"book is a folder", [&] { return Status(readAddressBook(dir.file("folder")).error()); },
         ErrorKind::LocalFile},
        {"no such folder",
         [&] {
             return saveAddressBook(dir.file("none"), {{"A", "a@x", 0}});
         },
         ErrorKind::LocalFile},
        {"text file missing", [&] { return Status(importText(dir.path(), dir.file("missing.txt")).error()); },
         ErrorKind::LocalFile},
        {"export into a missing folder", [&] { return exportText(dir.path(), dir.file("none/x.txt")); },
         ErrorKind::LocalFile},
    };
    // Each case must fail, and with the expected kind; the message names the case and the error
    // text.
    for (const Case& c : cases) {
        Status st = c.run();
        ASSERT_FALSE(st) << c.name;
        EXPECT_EQ(st.error().kind, c.kind) << c.name << ": " << st.error().text;
    }
}

TEST(AddressBook, AppendCutsAPartialTailAndIgnoresLeftoverTemp) {
    TempDir dir;
    dir.write("addressbook.tmp", "left over from a crash");
    dir.write("addressbook.dat",
              bookHeader("ADDRESSBOOK200", 1) + entry("A", "a@x", 0) + std::string(300, 'q'));
    // Appending skips the leftover temp file and drops the 300 bytes after the last whole entry.
    // The appended entry is stored with group 0 even though group 3 was passed.
    auto added = appendAddresses(dir.path(), {{"B", "b@x", 3}});
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, 1);
    EXPECT_EQ(dir.read("addressbook.dat"),
              bookHeader("ADDRESSBOOK200", 2) + entry("A", "a@x", 0) + entry("B", "b@x", 0));
    // Saving an empty list leaves only the 19-byte header and removes the temp file.
    ASSERT_TRUE(saveAddressBook(dir.path(), {}));
    EXPECT_EQ(dir.read("addressbook.dat"), bookHeader("ADDRESSBOOK200", 0));
    EXPECT_FALSE(fileExists(dir.file("addressbook.tmp")));
}

TEST(AddressGroups, ListRecipientsAndRows) {
    TempDir dir;
    ProfileFile ini(dir.file("skyquill.ini"));
    // Reading groups from an empty settings file writes "friend" as GroupStr0 and returns it.
    auto groups = readGroups(ini);
    EXPECT_EQ(groups, std::vector<std::string>{"friend"});
    EXPECT_EQ(ini.getString("Group", "GroupStr0"), "friend");
    EXPECT_EQ(addGroup(ini, groups, "work"), 1);
    groups = readGroups(ini);
    EXPECT_EQ(groups, (std::vector<std::string>{"friend", "work"}));
    // When a name repeats, the last matching index wins (2, not 0); an absent name gives 0.
    EXPECT_EQ(groupIndexFor("work", {"work", "x", "work"}), 2);
    EXPECT_EQ(groupIndexFor("none", groups), 0);

    EXPECT_EQ(recipientText("Ann", "a@x"), "Ann <a@x>");
    EXPECT_EQ(recipientText("Ann", ""), "Ann");
    EXPECT_EQ(recipientText("", "a@x"), "a@x");
    // A row with neither name nor address yields no text at all.
    auto texts = recipientTexts({{"Ann", "a@x", 0}, {"", "", 0}, {"", "b@x", 0}});
    EXPECT_EQ(texts, (std::vector<std::string>{"Ann <a@x>", "b@x"}));
    // The list is joined with ", ", and an empty start gets no leading separator.
    EXPECT_EQ(appendRecipients("c@x", texts), "c@x, Ann <a@x>, b@x");
    EXPECT_EQ(appendRecipients("", {"d@x"}), "d@x");

    // Group names map to their indexes; "typed only" is not in the list, so it is saved as 0.
    ASSERT_TRUE(saveAddressRows(dir.path(), {{"A", "a@x", "work"}, {"B", "b@x", "typed only"}}, groups));
    auto entries = readAddressBook(dir.path());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].group, 1);
    EXPECT_EQ((*entries)[1].group, 0);
}

TEST(AddressImport, LineParsing) {
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        const char* address;
    };
    // Name and address may come in either order and may have tabs and spaces around them. A space
    // inside the address, a missing local part, no address at all or a control character makes the
    // line fail.
    const Case cases[] = {
        {"Ann,ann@x.org\r\n", true, "Ann", "ann@x.org"},
        {"ann@x.org,Ann\r\n", true, "Ann", "ann@x.org"},
        {"ann@x.org\r\n", true, "", "ann@x.org"},
        {"Ann\t\t,ann@x.org  \n", true, "Ann", "ann@x.org"},
        {"Ann,ann @x.org\n", false, "", ""},
        {"@x.org,Ann\n", false, "", ""},
        {"Ann,Bob\n", false, "", ""},
        {"A\x01nn,ann@x.org\n", false, "", ""},
        {",ann@x.org,third\n", true, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        auto e = parseAddressLine(c.line);
        ASSERT_EQ(e.has_value(), c.ok) << c.line;
        // Cases with an empty address, such as the three-field line, check only whether parsing
        // succeeds and not the fields.
        if (c.ok && *c.address) {
            EXPECT_EQ(e->name, c.name) << c.line;
            EXPECT_EQ(e->address, c.address) << c.line;
        }
    }
}

TEST(AddressImport, ImportTwiceDoublesAndExportFollowsTheExtension) {
    TempDir dir;
    // The second line has the address first and a tab separator; the junk line adds nothing, so
    // each import adds two entries.
    std::string txt = dir.write("in.txt", "Ann,ann@x.org\r\nann2@x.org\tAnn Two\r\njunk line\r\n");
    auto msg = importText(dir.path(), txt);
    ASSERT_TRUE(msg);
    EXPECT_EQ(*msg, "2 item(s) added.");
    // Importing again does not look for duplicates, so the book grows to four entries.
    EXPECT_EQ(*importText(dir.path(), txt), "2 item(s) added.");
    EXPECT_EQ(readAddressBook(dir.path())->size(), 4u);
    // The upper-case .CSV extension still selects commas, and .txt selects tabs, with CRLF line
    // ends in both.
    ASSERT_TRUE(exportText(dir.path(), dir.file("out.CSV")));
    EXPECT_EQ(dir.read("out.CSV"),
              "Ann,ann@x.org\r\nAnn Two,ann2@x.org\r\nAnn,ann@x.org\r\nAnn Two,ann2@x.org\r\n");
    ASSERT_TRUE(exportText(dir.path(), dir.file("out.txt")));
    EXPECT_EQ(dir.read("out.txt").substr(0, 15), "Ann\tann@x.org\r\n");
}

TEST(AddressImport, Failures) {
    TempDir dir;
    auto missing = importText(dir.path(), dir.file("none.txt"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "Could not open the file " + dir.file("none.txt") + ".");
    // A failed import must not create an empty book as a side effect.
    EXPECT_FALSE(fileExists(dir.file("addressbook.dat")));
    auto unwritable = exportText(dir.path(), dir.file("no/such/folder/out.txt"));
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().text,
              "Could not write the file " + dir.file("no/such/folder/out.txt") + ".");
    EXPECT_EQ(importWab().error().text, "Could not read Outlook Addressbook.");
}

}  // namespace
}  // namespace viv::composer
