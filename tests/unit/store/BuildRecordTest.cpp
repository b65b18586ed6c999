/*
 * Tests how a mail file becomes a list record. reduceToNames keeps display names from address
 * lists, and BuildRecord reads the party, subject, date and attachment flag from the headers of
 * files in many shapes. Text fields are cut to 99 bytes without splitting a UTF-8 sequence, and a
 * missing file makes both BuildRecord and AppendEmlFile fail.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "store/AppendEmlFile.h"
#include "store/BuildRecord.h"

namespace viv::store {
namespace {

TEST(ReduceToNames, Table) {
    // Quotes are stripped, a bare or bracketed address stands for itself, and entries split by ','
    // or ';' are joined with "; ". Escaped parentheses are unescaped, an unclosed '<' leaves the
    // text as it is, and empty input gives empty output.
    const std::pair<const char*, const char*> cases[] = {
        {"Ann <ann@example.org>", "Ann"},
        {"\"Ann Lee\" <ann@example.org>", "Ann Lee"},
        {"<ann@example.org>", "ann@example.org"},
        {"ann@example.org", "ann@example.org"},
        {"Ann <a@x>, Bob <b@x>; c@x", "Ann; Bob; c@x"},
        {"Ann \\(work\\) <a@x>", "Ann (work)"},
        {"Broken <a@x", "Broken <a@x"},
        {"", ""},
    };
    for (const auto& [from, want] : cases) EXPECT_EQ(reduceToNames(from), want) << from;
}

// Mail files as the checker may leave them, and the record they give.
struct EmlCase {
    const char* name;
    std::string bytes;
    std::string party;
    std::string subject;
    bool dated;  // the record carries the mail's own date, not the import time
    uint8_t attachments;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const EmlCase& c, std::ostream* os) {
    *os << c.name;
}

class BuildRecordFromFile : public ::testing::TestWithParam<EmlCase> {};

TEST_P(BuildRecordFromFile, Fields) {
    const EmlCase& c = GetParam();
    TempDir dir;
    std::string path = dir.write("m.eml", c.bytes);
    auto r = BuildRecord(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->partyString(), c.party);
    EXPECT_EQ(r->subjectString(), c.subject);
    // Every case expects status 3, whatever the file held.
    EXPECT_EQ(r->status, 3);
    EXPECT_EQ(r->hasAttachments, c.attachments);
    std::string mailDate = listDateText(1583230830);  // 2020-03-03 10:20:30 UTC
    // A mail without a readable Date header takes the import time, so it is compared with the
    // formatted current time.
    if (c.dated)
        EXPECT_EQ(r->dateString(), mailDate);
    else
        EXPECT_EQ(r->dateString(), listDateText(std::time(nullptr))) << "import time";
}

INSTANTIATE_TEST_SUITE_P(
    Mails, BuildRecordFromFile,
    ::testing::Values(
        EmlCase{"plain", test::mailText("Hello"), "Ann", "Hello", true, 0},
        EmlCase{"bare_lf", "From: Bob <b@x>\nSubject: Lines\nDate: Tue, 3 Mar 2020 10:20:30 +0000\n\nbody\n",
                "Bob", "Lines", true, 0},
        EmlCase{"no_blank_line", "From: Bob <b@x>\r\nSubject: Only header", "Bob", "Only header", false, 0},
        EmlCase{"encoded_subject", "Subject: =?UTF-8?B?7ZWc6riA?=\r\nFrom: x@y\r\n\r\n", "x@y",
                "\xed\x95\x9c\xea\xb8\x80", false, 0},
        EmlCase{"nul_in_subject", std::string("Subject: a\0b\r\nFrom: x@y\r\n\r\nbody", 31), "x@y", "ab",
                false, 0},
        EmlCase{"multipart_mixed", "Content-Type: Multipart/Mixed; boundary=b\r\nSubject: att\r\n\r\n", "",
                "att", false, 1},
        EmlCase{"bad_date", "Date: yesterday-ish\r\nSubject: s\r\n\r\n", "", "s", false, 0},
        EmlCase{"not_a_mail", std::string("\x01\x02\xff garbage without colon", 24), "", "", false, 0},
        EmlCase{"empty_file", "", "", "", false, 0},
        EmlCase{"long_from", "From: " + std::string(150, 'f') + "@x\r\n\r\n", std::string(99, 'f'), "", false,
                0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(BuildRecord, TenMegabyteSubjectIsCutTo99) {
    TempDir dir;
    // 10 << 20 is a 10 MiB subject line, which must still be read and cut to 99 bytes.
    std::string path =
        dir.write("big.eml", "Subject: " + std::string(10 << 20, 's') + "\r\nFrom: a@b\r\n\r\nx");
    auto r = BuildRecord(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->subjectString(), std::string(99, 's'));
}

TEST(BuildRecord, CutNeverSplitsAUtf8Character) {
    // 98 ASCII bytes followed by one 3-byte sequence make 101 bytes. A cut at 99 would fall inside
    // the sequence, so the whole sequence is dropped and 98 bytes remain.
    std::string s = std::string(98, 'a') + "\xed\x95\x9c";
    EXPECT_EQ(cutText(s, 99), std::string(98, 'a'));
}

TEST(BuildRecord, MissingFileFails) {
    TempDir dir;
    EXPECT_FALSE(BuildRecord(dir.file("none.eml")));
    EXPECT_FALSE(AppendEmlFile(dir.file("box.hdx"), dir.file("none.eml")));
}

}  // namespace
}  // namespace viv::store
