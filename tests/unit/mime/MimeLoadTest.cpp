/*
 * Loads whole messages with MimeBody::load and checks the tree of parts, header fields and content
 * it builds. The input starts with a message rendered by MimeMessage and goes on to malformed and
 * oversized input. Most tests check that load reports the whole input as consumed. They also check
 * that the limits on nesting depth and part count leave the excess as plain content rather than
 * parts. Options from SendingProcessSettings are passed where header folds must be undone; without
 * them folds stay inside field values.
 */
#include <gtest/gtest.h>

#include <string>

#include "MimeTestSetup.h"
#include "mail/mime/DisplayText.h"
#include "mail/mime/MimeMessage.h"
#include "testing/TempDir.h"

namespace viv::mime {
namespace {

// Counts levels by always following the first child, so 0 means b has no parts.
int depthOf(const MimeBody& b) {
    int depth = 0;
    const MimeBody* p = &b;
    while (!p->parts().empty()) {
        p = p->parts().front().get();
        ++depth;
    }
    return depth;
}

TEST(MimeLoad, RoundTripsABuiltMessage) {
    SendingProcessSettings settings;
    TempDir dir;
    std::string binary;
    // i * 31 + 7 with 31 odd runs through all 256 byte values every 256 steps, so the attachment
    // holds every byte value.
    for (int i = 0; i < 5000; ++i) binary.push_back(static_cast<char>(i * 31 + 7));
    std::string bin = dir.write("data.bin", binary);
    // Lines that are only dots, or begin with one, must come back unchanged.
    std::string txt = dir.write("notes.txt", ".\r\n..\r\nline\r\n");
    std::string subject;
    for (int i = 0; i < 30; ++i) subject += "\xea\xb0\x80";
    MimeMessage m;
    m.setHeaders("\xed\x99\x8d <hong@example.com>", "a@example.com, b@example.org", subject);
    m.setHtmlBody("line one \r\n.\r\nName <x@y>");
    ASSERT_TRUE(m.attachFiles(bin + ";" + txt));
    Result<std::string> wire = m.render();
    ASSERT_TRUE(wire);

    MimeBody loaded;
    EXPECT_EQ(loaded.load(*wire, settings.options), wire->size());
    ASSERT_EQ(loaded.parts().size(), 3u);
    EXPECT_EQ(DisplayHeader(loaded, "Subject"), subject);
    EXPECT_EQ(DisplayHeader(loaded, "From"), "\xed\x99\x8d <hong@example.com>");
    EXPECT_EQ(DisplayHeader(loaded, "To"), "a@example.com, b@example.org");
    // The multipart root keeps the preamble as its own content; its parts hold the HTML body, then
    // the attachments in the order given.
    EXPECT_EQ(loaded.content(), "This is a multi-part message in MIME format.\r\n");
    EXPECT_EQ(loaded.parts()[0]->content(),
              "<html>\r\n<pre>\r\nline one \r\n.\r\nName &lt;x@y&gt;\r\n</pre>\r\n</html>\r\n");
    EXPECT_EQ(loaded.parts()[1]->content(), binary);
    EXPECT_EQ(loaded.parts()[1]->getParameter("Content-Type", "name"), "data.bin");
    EXPECT_EQ(loaded.parts()[2]->content(), ".\r\n..\r\nline\r\n");
}

struct LoadCase {
    const char* name;
    std::string mail;
    size_t parts;
    std::string firstContent;  // content of the first part, or of the entity when it has none
};

// boundaryParam is inserted verbatim, so callers add quotes themselves where they want them.
std::string multipart(std::string_view boundaryParam, std::string_view body) {
    return "Content-Type: multipart/mixed; boundary=" + std::string(boundaryParam) + "\r\n\r\n" +
           std::string(body);
}

TEST(MimeLoad, HostileAndOddStructures) {
    const std::string longBoundary(10000, 'b');
    // A missing closing delimiter still ends the last part. An empty boundary, or no delimiter at
    // all, leaves everything as content. Bare LF ends lines. A line that merely starts with the
    // delimiter is content. Broken quoted-printable and Base64 are decoded as far as they go.
    const LoadCase cases[] = {
        {"missing closing boundary", multipart("x", "--x\r\n\r\none\r\n--x\r\n\r\ntwo\r\n"), 2, "one"},
        {"empty boundary parameter", multipart("\"\"", "--\r\n\r\nbody"), 0, "--\r\n\r\nbody"},
        {"10,000-character boundary",
         multipart(longBoundary, "--" + longBoundary + "\r\n\r\nA\r\n--" + longBoundary + "--\r\n"), 1, "A"},
        {"unterminated quoted boundary", multipart("\"q", "--q\r\n\r\nA\r\n--q--"), 1, "A"},
        {"bare LF line ends", "Content-Type: multipart/mixed; boundary=z\n\npre\n--z\n\nA\n--z\n\nB\n--z--\n",
         2, "A"},
        {"boundary prefix of a longer line is not a delimiter",
         multipart("x", "--x\r\n\r\n--xy\r\n--x--\r\n"), 1, "--xy"},
        {"no delimiter at all", multipart("x", "just text"), 0, "just text"},
        {"mail without a header", "\r\nbody only", 0, "body only"},
        {"quoted-printable ending in =", "Content-Transfer-Encoding: quoted-printable\r\n\r\nab=", 0, "ab"},
        {"quoted-printable ending in =4", "Content-Transfer-Encoding: quoted-printable\r\n\r\nab=4", 0,
         "ab4"},
        {"base64 with a blank at a line end", "Content-Transfer-Encoding: base64\r\n\r\nYWJj \r\nZGVm\r\n", 0,
         "abcdef"},
        {"header only, no blank line", "Subject: x", 0, ""},
    };
    for (const auto& c : cases) {
        MimeBody b;
        EXPECT_EQ(b.load(c.mail), c.mail.size()) << c.name;
        ASSERT_EQ(b.parts().size(), c.parts) << c.name;
        // With no parts the entity's own content is compared instead.
        const MimeBody& first = c.parts ? *b.parts()[0] : b;
        EXPECT_EQ(first.content(), c.firstContent) << c.name;
    }
}

TEST(MimeLoad, DeepNestingIsCappedAndKeptAsContent) {
    std::string mail;
    // 10000 nested multipart headers, each opening a part. Only kMaxDepth levels become parts; the
    // deepest is still multipart and keeps its unparsed rest, including "innermost", as content.
    const int levels = 10000;
    for (int i = 0; i < levels; ++i)
        mail += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" +
                std::to_string(i) + "\r\n";
    mail += "\r\ninnermost\r\n";
    MimeBody b;
    EXPECT_EQ(b.load(mail), mail.size());
    EXPECT_EQ(depthOf(b), MimeBody::kMaxDepth);
    const MimeBody* p = &b;
    while (!p->parts().empty()) p = p->parts().front().get();
    EXPECT_TRUE(p->isMultipart());
    EXPECT_NE(p->content().find("innermost"), std::string::npos);
}

TEST(MimeLoad, HugeHeaderLine) {
    // 10 × 1024 × 1024 = 10,485,760 bytes in one unfolded field line.
    std::string mail = "Subject: " + std::string(10 * 1024 * 1024, 'a') + "\r\nX: y\r\n\r\nbody";
    MimeBody b;
    EXPECT_EQ(b.load(mail), mail.size());
    ASSERT_EQ(b.fields().size(), 2u);
    EXPECT_EQ(b.fieldValue("Subject").size(), 10u * 1024 * 1024);
    EXPECT_EQ(b.content(), "body");
}

TEST(MimeLoad, HeaderFieldsAndContinuations) {
    const std::string mail =
        "  stray continuation\r\n"
        "Subject: =?utf-8?B?7ZWc?=\r\n =?utf-8?B?6riA?=\r\n"
        "no colon here\r\n"
        "To:\ta@example.com,\r\n\tb@example.com\r\n"
        "\r\n";
    {
        // The leading continuation has no field to join and is dropped, leaving three fields. The
        // Subject's two encoded words across a fold decode into one value, and a line without a
        // colon becomes a field with an empty name. fieldValue finds "to" without regard to case,
        // and the fold after the comma becomes one blank.
        SendingProcessSettings folding;
        MimeBody b;
        b.load(mail, folding.options);
        ASSERT_EQ(b.fields().size(), 3u);
        EXPECT_EQ(b.fields()[0].value, "\xed\x95\x9c\xea\xb8\x80");
        EXPECT_EQ(b.fields()[1].name, "");
        EXPECT_EQ(b.fields()[1].value, "no colon here");
        EXPECT_EQ(b.fieldValue("to"), "a@example.com, b@example.com");
    }
    // Without options the fold stays in the value exactly as written.
    MimeBody unfoldedOff;
    unfoldedOff.load(mail);
    EXPECT_EQ(unfoldedOff.fieldValue("To"), "a@example.com,\r\n\tb@example.com");
}

TEST(MimeLoad, ManyPartsStayBounded) {
    std::string body;
    // kMaxEntities + 10 delimiters and no closing one; past the limit no parts are kept at all,
    // and the whole body stays as content.
    for (size_t i = 0; i < MimeBody::kMaxEntities + 10; ++i) body += "--p\r\n\r\n";
    std::string mail = multipart("p", body);
    MimeBody b;
    EXPECT_EQ(b.load(mail), mail.size());
    EXPECT_TRUE(b.parts().empty());
    EXPECT_EQ(b.content().size(), body.size());
}

TEST(MimeLoad, LoadReplacesPreviousContent) {
    MimeBody b;
    b.load(multipart("x", "--x\r\n\r\none\r\n--x--"));
    // A second load drops the first load's parts and fields rather than adding to them.
    b.load("Subject: s\r\n\r\nplain");
    EXPECT_TRUE(b.parts().empty());
    EXPECT_EQ(b.fields().size(), 1u);
    EXPECT_EQ(b.content(), "plain");
}

}  // namespace
}  // namespace viv::mime
