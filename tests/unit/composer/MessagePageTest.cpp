/*
 * Tests the message viewer helpers. They recognise mail files by name and read only regular files.
 * They extract header texts and the date, and render a body as a page in the local character set
 * with scripts and active attributes removed. They also find parts by Content-ID.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/Codepage.h"
#include "composer/MessagePage.h"
#include "testing/TempDir.h"

namespace viv::composer {
namespace {

// Only the last three characters count, in any case, so "eml" alone is a mail file and ".html" is
// not.
TEST(MessagePage, MailFilesByTheirLastThreeCharacters) {
    const std::pair<const char*, bool> cases[] = {
        {"/a/b.eml", true}, {"/a/B.EML", true}, {"x.htm", false},
        {"x.html", false},  {"eml", true},      {"", false},
    };
    for (const auto& [path, mail] : cases) EXPECT_EQ(isMailFilePath(path), mail) << path;
}

TEST(MessagePage, ViewedFilesAreRegularFiles) {
    TempDir dir;
    // The content holds a NUL and a bare CR, so all 17 bytes must come back instead of stopping at
    // the NUL.
    std::string mail = dir.write("a.eml", std::string("From: x\r\n\r\nbody\0\r", 17));
    std::filesystem::create_symlink(mail, dir.file("link.eml"));
    std::filesystem::create_directory(dir.file("folder.eml"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.eml").c_str(), 0600), 0);
    EXPECT_EQ(*readViewedFile(mail), std::string("From: x\r\n\r\nbody\0\r", 17));
    // A symlink to a regular file is accepted. A folder, a FIFO or a missing path is refused.
    EXPECT_TRUE(readViewedFile(dir.file("link.eml")));
    for (const char* refused : {"folder.eml", "pipe.eml", "missing.eml"})
        EXPECT_FALSE(readViewedFile(dir.file(refused))) << refused;
}

TEST(MessagePage, HeaderTextsAndDate) {
    mime::MimeBody mail;
    mail.load(
        "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nCc: cid@example.org\r\n"
        "Subject: =?utf-8?B?7Y647KeA?= &amp; more\r\nDate: Tue, 3 Mar 2020 10:20:30 +0000\r\n\r\nhi\r\n");
    // 42 is the fallback date used when the mail has no Date header. The subject's encoded word
    // comes out as UTF-8 bytes, and "&amp;" becomes "&".
    MessageHeaderTexts t = messageHeaderTexts(mail, 42);
    EXPECT_EQ(t.from, "Ann <ann@example.org>");
    EXPECT_EQ(t.to, "bob@example.org");
    EXPECT_EQ(t.cc, "cid@example.org");
    EXPECT_EQ(t.subject, "\xed\x8e\xb8\xec\xa7\x80 & more");
    // The Date header is converted to seconds since the epoch, taking its offset into account.
    EXPECT_EQ(t.date, 1583230830);
    mime::MimeBody undated;
    undated.load("Subject: x\r\n\r\n");
    EXPECT_EQ(messageHeaderTexts(undated, 42).date, 42);
}

TEST(MessagePage, PageInTheLocalCodePageWithoutActiveContent) {
    // With UTF-8 as the local charset, the ISO-8859-1 byte becomes two UTF-8 bytes, and plain text
    // is HTML-escaped.
    setLocalCharset("UTF-8");
    mime::MimeBody latin;
    latin.load("Content-Type: text/plain; charset=iso-8859-1\r\n\r\ncaf\xe9 <b>\r\n");
    std::string page = messagePage(latin);
    EXPECT_NE(page.find("caf\xc3\xa9 &lt;b&gt;"), std::string::npos) << page;

    mime::MimeBody html;
    html.load(
        "Content-Type: text/html\r\n\r\n<p onclick=\"x()\">hi</p><script>alert(1)</script>"
        "<meta http-equiv=\"refresh\" content=\"0;url=http://127.0.0.1/\"><a href=\"javascript:x()\">j</a>");
    page = messagePage(html);
    EXPECT_NE(page.find("hi"), std::string::npos);
    // Script elements with their contents, on* attributes, meta refresh and javascript: URLs must
    // all be absent from the page.
    for (const char* gone : {"<script", "alert", "onclick", "refresh", "javascript:"})
        EXPECT_EQ(page.find(gone), std::string::npos) << gone << " in " << page;
    // htmlFilePage strips an opened HTML file the same way, dropping the iframe.
    EXPECT_EQ(htmlFilePage("<b>x</b><iframe src=\"http://h/\"></iframe>").find("iframe"), std::string::npos);
}

TEST(MessagePage, ContentIdParts) {
    mime::MimeBody mail;
    mail.load(
        "Content-Type: multipart/related; boundary=\"R\"\r\n\r\n"
        "--R\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:pic@x\">\r\n"
        "--R\r\nContent-Type: image/png\r\nContent-ID: <pic@x>\r\n\r\nPNG\r\n--R--\r\n");
    const mime::MimeBody* pic = findContentIdPart(mail, "pic@x");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->content(), "PNG");
    // The lookup ignores angle brackets around the ID, and an unknown or empty ID gives nullptr.
    EXPECT_EQ(findContentIdPart(mail, "<pic@x>"), pic);
    EXPECT_EQ(findContentIdPart(mail, "other@x"), nullptr);
    EXPECT_EQ(findContentIdPart(mail, ""), nullptr);
}

}  // namespace
}  // namespace viv::composer
