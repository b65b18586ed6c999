/*
 * Builds messages with MimeMessage and compares the rendered bytes. It also checks the helpers
 * used along the way: the extension-to-type table, boundary generation and Date formatting. Tests
 * that compare whole output fix the Date field and the boundary so render gives one exact string.
 * Date formatting reads the process TZ variable, which ZoneGuard sets for one case and then
 * restores.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "MimeTestSetup.h"
#include "mail/mime/DateField.h"
#include "mail/mime/MimeBoundary.h"
#include "mail/mime/MimeMessage.h"
#include "mail/mime/MimeTypeTable.h"
#include "testing/TempDir.h"

namespace viv::mime {
namespace {

// Fixed so the rendered output does not depend on the clock.
constexpr const char* kDate = "Tue, 5 Mar 2002 14:07:09 +0900";

// The header block every whole-message test here expects. The empty subject from setHeaders is
// written as "No Subject", and the two addresses fold after the comma. MIME-Version and X-Mailer
// come from the message itself, not from the test.
const std::string kTopFields =
    "From: Hong <hong@example.com>\r\n"
    "To: a@example.com,\r\n\tb@example.org\r\n"
    "Subject: No Subject\r\n"
    "Date: Tue, 5 Mar 2002 14:07:09 +0900\r\n"
    "MIME-Version: 1.0\r\n"
    "X-Mailer: Vivorizud v3.5.7\r\n";

// On failure the error text is reported and an empty string returned, so the caller's comparison
// fails too instead of reading a missing value.
std::string renderOrFail(MimeMessage& m) {
    Result<std::string> r = m.render();
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text);
    return r.ok() ? *r : std::string();
}

TEST(MimeMessage, WithoutAttachmentsIsOneHeaderBlock) {
    SendingProcessSettings settings;
    MimeMessage m;
    m.setHeaders("Hong <hong@example.com>", "a@example.com, b@example.org", "");
    m.setField("Date", kDate);
    // Bare LF and bare CR each become CR LF, and a blank at a line end becomes =20. A line that is
    // only "." becomes =2E while ".x" is kept, and <, > and & are escaped as HTML.
    m.setHtmlBody("Name <a@b> & co \n.\r\n.x\rend ");
    EXPECT_EQ(renderOrFail(m), kTopFields +
                                   "Content-Transfer-Encoding: quoted-printable\r\n"
                                   "Content-Type: text/html;\r\n\tcharset=\"euc-kr\"\r\n"
                                   "\r\n"
                                   "<html>\r\n<pre>\r\n"
                                   "Name &lt;a@b&gt; &amp; co=20\r\n"
                                   "=2E\r\n"
                                   ".x\r\n"
                                   "end=20\r\n"
                                   "</pre>\r\n</html>\r\n");
}

TEST(MimeMessage, BodyWithoutAnEucKrFormIsSentAsUtf8) {
    SendingProcessSettings settings;
    MimeMessage m;
    m.setHeaders("a <a@example.com>", "b@example.com", "x");
    // Text with no EUC-KR form keeps its UTF-8 bytes and charset; the second message, whose text
    // has one, is converted.
    m.setHtmlBody("caf\xc3\xa9 \xea\xb0\x80");
    ASSERT_EQ(m.parts().size(), 1u);
    EXPECT_EQ(m.parts()[0]->getParameter("Content-Type", "charset"), "utf-8");
    EXPECT_NE(m.parts()[0]->content().find("caf\xc3\xa9 \xea\xb0\x80"), std::string::npos);

    MimeMessage korean;
    korean.setHeaders("a <a@example.com>", "b@example.com", "x");
    korean.setHtmlBody("\xea\xb0\x80");
    EXPECT_EQ(korean.parts()[0]->getParameter("Content-Type", "charset"), "euc-kr");
    EXPECT_NE(korean.parts()[0]->content().find("\xb0\xa1"), std::string::npos);
}

TEST(MimeMessage, WithAttachmentsHasPreambleDelimitersAndBase64Parts) {
    SendingProcessSettings settings;
    TempDir dir;
    std::string pdf = dir.write("report.PDF", "%PDF-1.4\n");
    std::string empty = dir.write("empty", "");
    MimeMessage m;
    m.setHeaders("Hong <hong@example.com>", "a@example.com, b@example.org", "");
    m.setField("Date", kDate);
    m.setHtmlBody("hi");
    // Entries are split on ',' and ';', blanks trimmed and empty entries skipped, so this list
    // gives two attachments.
    ASSERT_TRUE(m.attachFiles(pdf + ", ;" + empty + " ; "));
    EXPECT_EQ(m.attachmentCount(), 2);
    // A fixed boundary replaces the generated one so the whole output can be compared.
    ASSERT_TRUE(m.setParameter("Content-Type", "boundary", "BOUND"));
    // Each delimiter has its own leading CR LF. ".PDF" maps to application/pdf regardless of case,
    // and the extensionless file falls back to application/octet-stream. The 9-byte file becomes
    // 12 Base64 characters, and the empty file yields no Base64 lines.
    EXPECT_EQ(renderOrFail(m), kTopFields +
                                   "Content-Type: multipart/mixed;\r\n\tboundary=\"BOUND\"\r\n"
                                   "\r\n"
                                   "This is a multi-part message in MIME format.\r\n"
                                   "\r\n--BOUND\r\n"
                                   "Content-Transfer-Encoding: quoted-printable\r\n"
                                   "Content-Type: text/html;\r\n\tcharset=\"euc-kr\"\r\n"
                                   "\r\n"
                                   "<html>\r\n<pre>\r\nhi\r\n</pre>\r\n</html>\r\n"
                                   "\r\n--BOUND\r\n"
                                   "Content-Transfer-Encoding: base64\r\n"
                                   "Content-Type: application/pdf;\r\n\tname=\"report.PDF\"\r\n"
                                   "\r\n"
                                   "JVBERi0xLjQK\r\n"
                                   "\r\n--BOUND\r\n"
                                   "Content-Transfer-Encoding: base64\r\n"
                                   "Content-Type: application/octet-stream;\r\n\tname=\"empty\"\r\n"
                                   "\r\n"
                                   "\r\n--BOUND--\r\n");
}

TEST(MimeMessage, AttachmentNameIsTheBaseName) {
    SendingProcessSettings settings;
    TempDir dir;
    // The on-disk name contains a backslash; the attachment name keeps only what follows the last
    // '\' or '/'.
    std::string odd = dir.write("dir\\song.mp3", "ID3");
    MimeMessage m;
    m.setHeaders("a <a@example.com>", "b@example.com", "x");
    m.setHtmlBody("hi");
    ASSERT_TRUE(m.attachFiles(odd));
    const MimeBody& part = *m.parts()[1];
    // fieldValue gives the value with no fold; the fold after the semicolon seen in stored output
    // is absent here.
    EXPECT_EQ(part.fieldValue("Content-Type"), "audio/basic; name=\"song.mp3\"");
    EXPECT_EQ(attachmentName("C:\\docs\\a.pdf"), "a.pdf");
    EXPECT_EQ(attachmentName("/home/u/b.zip"), "b.zip");
}

TEST(MimeMessage, AFileThatCannotBeAttachedFailsTheBuild) {
    SendingProcessSettings settings;
    TempDir dir;
    std::string good = dir.write("good.txt", "x");
    struct Case {
        const char* name;
        std::string bad;
    } cases[] = {
        {"missing file", dir.file("missing.txt")},
        {"a folder", dir.path()},
        {"a device", "/dev/null"},
    };
    for (const auto& c : cases) {
        MimeMessage m;
        m.setHeaders("a <a@example.com>", "b@example.com", "x");
        m.setHtmlBody("hi");
        // The good file comes first, so one bad entry fails the whole call.
        Status s = m.attachFiles(good + ";" + c.bad);
        ASSERT_FALSE(s.ok()) << c.name;
        // rfind starting at position 0 can only match at the start, so this checks the message
        // begins with the fixed text.
        EXPECT_EQ(s.error().text.rfind("Could not set up the message.", 0), 0u) << c.name;
        EXPECT_NE(s.error().text.find(c.bad), std::string::npos) << c.name;
    }
}

TEST(MimeMessage, WriteToFileWritesTheRenderedBytes) {
    SendingProcessSettings settings;
    TempDir dir;
    MimeMessage m;
    m.setHeaders("a <a@example.com>", "b@example.com", "x");
    m.setHtmlBody("hi");
    std::string path = dir.file("out.eml");
    ASSERT_TRUE(m.writeToFile(path));
    EXPECT_EQ(dir.read("out.eml"), renderOrFail(m));
    // Writing fails when the folder does not exist.
    EXPECT_FALSE(m.writeToFile(dir.file("no/such/folder/out.eml")).ok());
}

TEST(MimeMessage, MultipartWithoutBoundaryCannotBeStored) {
    MimeBody body;
    body.setField("Content-Type", "multipart/mixed");
    body.addPart();
    body.addPart();
    // A multipart entity with parts but no boundary parameter cannot be stored, and getLength then
    // reports -1.
    EXPECT_FALSE(body.store().ok());
    EXPECT_EQ(body.getLength(), -1);
}

TEST(MimeTypeTable, TypesByExtension) {
    struct Case {
        const char* file;
        const char* type;
    } cases[] = {
        {"a.xml", "application/xml"},
        {"a.doc", "application/msword"},
        {"a.rtf", "application/rtf"},
        {"a.xls", "application/vnd.ms-excel"},
        {"a.ppt", "application/vnd.ms-powerpoint"},
        {"REPORT.PDF", "application/pdf"},
        {"a.zip", "application/zip"},
        {"a.jpeg", "image/jpeg"},
        {"a.JPG", "image/jpeg"},
        {"a.gif", "image/gif"},
        {"a.tif", "image/tiff"},
        {"a.tiff", "image/tiff"},
        {"a.wav", "audio/basic"},
        {"song.mp3", "audio/basic"},
        {"a.mpg", "video/mpeg"},
        {"a.mpeg", "video/mpeg"},
        {"noextension", "application/octet-stream"},
        {"a.unknown", "application/octet-stream"},
        {"archive.tar.zip", "application/zip"},
    };
    // The extension after the last dot is matched without regard to case, so "tar.zip" is zip; a
    // missing or unknown extension gives application/octet-stream.
    for (const auto& c : cases) EXPECT_EQ(contentTypeForFileName(c.file), c.type) << c.file;

    struct Index {
        const char* contentType;
        int index;
    } indexes[] = {{"text/plain", 0},     {"IMAGE/png", 1},       {"audio/x", 2},
                   {"video/x", 3},        {"application/pdf", 4}, {"Multipart/mixed; boundary=a", 5},
                   {"message/rfc822", 6}, {"font/woff", 7},       {"", 7}};
    // Only the top-level type counts, without regard to case and ignoring parameters; text through
    // message map to 0 to 6, and anything else, even empty, maps to 7.
    for (const auto& c : indexes) EXPECT_EQ(mediaTypeIndex(c.contentType), c.index) << c.contentType;
}

TEST(MimeBoundary, CounterRunsOneToNineThenStartsAgain) {
    // Starts the counter afresh so the first boundary carries 1.
    resetBoundaryCounter();
    // Captures the three-digit counter and the two six-digit numbers.
    std::regex shape(R"(___NextPart_(\d{3})_(\d{6})\.(\d{6})___)");
    int x = 0;
    std::vector<int> counters;
    for (int i = 0; i < 10; ++i) {
        std::string b = makeBoundary(&x);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(b, m, shape)) << b;
        counters.push_back(std::stoi(m[1]));
        EXPECT_LE(std::stoi(m[2]), 32767);
        EXPECT_LE(std::stoi(m[3]), 32767);
    }
    // The tenth call wraps back to 1 instead of reaching 10.
    EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1}));
}

TEST(MimeBoundary, SetBoundaryMakesTheEntityMultipart) {
    MimeHeader h;
    h.setField("Content-Type", "text/plain");
    // A non-multipart type is replaced by multipart/mixed; an existing multipart subtype is kept,
    // and an old unquoted boundary is replaced by the quoted new one.
    h.setBoundary("b1");
    EXPECT_EQ(h.fieldValue("Content-Type"), "multipart/mixed; boundary=\"b1\"");
    MimeHeader alt;
    alt.setField("Content-Type", "multipart/alternative; boundary=old");
    alt.setBoundary("new");
    EXPECT_EQ(alt.fieldValue("Content-Type"), "multipart/alternative; boundary=\"new\"");
}

// Sets TZ for its lifetime, then puts the old value back, or removes TZ if it was unset before;
// had_ keeps "unset" apart from "set to empty".
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* zone) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("TZ", zone, 1);
        // tzset makes the C library reread TZ; without it, local-time conversion could still use
        // the previous zone.
        tzset();
    }
    ~ZoneGuard() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

TEST(DateField, UsesTheTrueOffsetFromUtc) {
    struct Case {
        const char* zone;
        std::time_t when;
        const char* expected;
    } cases[] = {
        {"Asia/Seoul", 1015304829, "Tue, 5 Mar 2002 14:07:09 +0900"},
        {"America/New_York", 1719835200, "Mon, 1 Jul 2024 08:00:00 -0400"},  // daylight saving
        {"America/New_York", 1704110400, "Mon, 1 Jan 2024 07:00:00 -0500"},
        {"Asia/Kolkata", 1704110400, "Mon, 1 Jan 2024 17:30:00 +0530"},
        {"UTC", 0, "Thu, 1 Jan 1970 00:00:00 +0000"},
    };
    // 1704110400 is 12:00 UTC on 1 Jan 2024, giving 07:00 -0500 in New York and 17:30 +0530 in
    // Kolkata. July gives -0400 from daylight saving, and the day is not zero-padded.
    for (const auto& c : cases) {
        ZoneGuard zone(c.zone);
        EXPECT_EQ(formatDateField(c.when), c.expected) << c.zone;
    }
}

}  // namespace
}  // namespace viv::mime
