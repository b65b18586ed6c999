/*
 * Checks MailText, which holds one message's text and answers questions about its header block.
 * These are the part before the first blank line, header values by name and occurrence, the named
 * accessors, and whether the message is multipart/mixed. Names match case-insensitively only at
 * line starts; values come back unfolded and trimmed, and encoded words stay undecoded. Later
 * tests compare GetHeader with headerPartOf plus headerValue over mixed line ends, and shift lines
 * across offsets 0 to 79 to reach every block alignment.
 */
#include <gtest/gtest.h>

#include <string>

#include "mail/MailText.h"

namespace viv {
namespace {

// A CRLF blank line is searched across the whole text before any LF pair, so it wins even when an
// LF pair comes first. As the rows show, CRLF header text ends in a lone CR and LF text in one LF.
TEST(MailTextHeaderPart, CutsAtFirstBlankLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string header;
    } cases[] = {
        {"crlf", "A: 1\r\nB: 2\r\n\r\nbody\r\n\r\nmore", "A: 1\r\nB: 2\r"},
        {"lf", "A: 1\nB: 2\n\nbody\n\nmore", "A: 1\nB: 2\n"},
        {"crlf wins over an earlier lf pair", "A: 1\n\nB: 2\r\n\r\nbody", "A: 1\n\nB: 2\r"},
        {"no blank line: whole text", "A: 1\r\nB: 2\r\n", "A: 1\r\nB: 2\r\n"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MailText(c.text).HeaderPart(), c.header);
    }
    // A default MailText is null; HeaderPart and Subject on it return empty.
    EXPECT_TRUE(MailText().isNull());
    EXPECT_EQ(MailText().HeaderPart(), "");
    EXPECT_EQ(MailText().Subject(), "");
}

TEST(MailTextGetHeader, FindsUnfoldsAndTrims) {
    struct Case {
        const char* name;
        std::string text;
        const char* field;
        // occurrence is zero-based; a negative value, or one at or past the count of matching
        // lines, yields an empty string.
        int occurrence;
        std::string value;
    } cases[] = {
        {"plain", "From: a@b\r\nSubject: Hello\r\n\r\n", "Subject", 0, "Hello"},
        {"lower-case name in mail", "subject: hi there\r\n\r\nx", "Subject", 0, "hi there"},
        {"upper-case request", "Subject: x\r\n\r\n", "SUBJECT", 0, "x"},
        {"first line of text", "Subject: first\nFrom: y\n\n", "Subject", 0, "first"},
        {"absent", "From: a\r\n\r\nSubject: in body\r\n", "Subject", 0, ""},
        {"body not searched", "From: a\r\n\r\nDate: 1 Jan 2008\r\n", "Date", 0, ""},
        {"no blank line: searched whole", "From: a\r\nSubject: s", "Subject", 0, "s"},
        {"name must be followed by colon", "Subjects: no\r\nSubject: yes\r\n\r\n", "Subject", 0, "yes"},
        {"name must start a line", "X-Subject: no\r\nSubject: yes\r\n\r\n", "Subject", 0, "yes"},
        {"no blank after colon", "Subject:tight\r\n\r\n", "Subject", 0, "tight"},
        {"white space trimmed", "Subject: \t padded \t \r\n\r\n", "Subject", 0, "padded"},
        {"second occurrence", "Received: one\r\nReceived: two\r\nReceived: three\r\n\r\n", "Received", 1,
         "two"},
        {"occurrence past the last", "Received: one\r\n\r\n", "Received", 1, ""},
        {"negative occurrence", "Received: one\r\n\r\n", "Received", -1, ""},
        {"folded crlf", "Subject: one\r\n two\r\n\tthree\r\nFrom: x\r\n\r\n", "Subject", 0, "one two three"},
        {"folded lf", "Subject: one\n   two\nFrom: x\n\n", "Subject", 0, "one two"},
        {"fold before word joined", "Subject: =?utf-8?B?QQ==?=\r\n =?utf-8?B?Qg==?=\r\n\r\n", "Subject", 0,
         "=?utf-8?B?QQ==?==?utf-8?B?Qg==?="},
        {"fold before word, value not ending in word",
         "Subject: =?utf-8?B?QQ==?=\r\n =?utf-8?B?Qg==?= x\r\n\r\n", "Subject", 0,
         "=?utf-8?B?QQ==?= =?utf-8?B?Qg==?= x"},
        {"fold before plain text keeps blank", "Subject: a?=\r\n b?=\r\n\r\n", "Subject", 0, "a?= b?="},
        {"value on continuation line only", "Subject:\r\n =?x?Q?a?=\r\n\r\n", "Subject", 0, "=?x?Q?a?="},
        {"empty value", "Subject:\r\nFrom: f\r\n\r\n", "Subject", 0, ""},
        {"empty value at end", "Subject:", "Subject", 0, ""},
        {"last header before blank line", "A: 1\r\nSubject: last\r\n\r\nbody", "Subject", 0, "last"},
        {"lone cr stays inside", "Subject: a\rb\r\n\r\n", "Subject", 0, "a\rb"},
        {"continuation of blanks only", "Subject: a\r\n \r\nFrom: b\r\n\r\n", "Subject", 0, "a"},
    };
    // Continuation lines join with one blank, however many blanks or tabs start them, and a
    // blanks-only continuation adds nothing. The blank is left out where the next line begins an
    // encoded word and the value ends in one; the two fold-before-word rows differ only in the
    // trailing x.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailText m(c.text);
        EXPECT_EQ(m.GetHeader(c.field, c.occurrence), c.value);
    }
}

TEST(MailTextGetHeader, NamedAccessors) {
    MailText m(
        "Received: from a by b; Tue, 15 Jan 2008 10:20:30 +0900\r\n"
        "Date: Tue, 15 Jan 2008 10:20:31 +0900\r\n"
        "From: =?utf-8?B?QQ==?= <a@example.org>\r\n"
        "Subject: Hello\r\n"
        "\r\n"
        "Body\r\n");
    EXPECT_EQ(m.Subject(), "Hello");
    EXPECT_EQ(m.From(), "=?utf-8?B?QQ==?= <a@example.org>");
    EXPECT_EQ(m.Date(), "Tue, 15 Jan 2008 10:20:31 +0900");
    EXPECT_EQ(m.Received(), "from a by b; Tue, 15 Jan 2008 10:20:30 +0900");
    // setText replaces the whole text, so headers missing from the new text, such as Date, read
    // empty.
    m.setText("Subject: replaced\n\n");
    EXPECT_EQ(m.Subject(), "replaced");
    EXPECT_EQ(m.Date(), "");
    m.clear();
    EXPECT_TRUE(m.isNull());
    EXPECT_EQ(m.Subject(), "");
}

// True for a Content-Type header whose type is multipart/mixed in any case, with or without
// parameters. A prefix such as multipart/mixe, or the same line in the body, gives false.
TEST(MailTextHasAttachments, OnlyMultipartMixed) {
    struct Case {
        std::string text;
        bool expected;
    } cases[] = {
        {"Content-Type: multipart/mixed; boundary=\"xyz\"\r\n\r\n", true},
        {"content-type: MULTIPART/MIXED\r\n\r\n", true},
        {"Content-Type:\r\n multipart/mixed;\r\n boundary=b\r\n\r\n", true},
        {"Content-Type: multipart/alternative; boundary=b\r\n\r\n", false},
        {"Content-Type: text/plain\r\n\r\n", false},
        {"Content-Type: multipart/mixe\r\n\r\n", false},
        {"Subject: x\r\n\r\nContent-Type: multipart/mixed\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MailText(c.text).HasAttachments(), c.expected);
    }
}

TEST(MailTextGetHeader, HostileInputStaysBounded) {
    // Long runs with no line end, NUL bytes, a name longer than the text.
    std::string big(1 << 20, 'x');
    MailText m("Subject: " + big);
    // A value running to the end of the text with no line end is returned whole.
    EXPECT_EQ(m.Subject().size(), big.size());
    MailText nul(std::string("Subject: a\0b\r\n\r\n", 16));
    EXPECT_EQ(nul.Subject(), std::string("a\0b", 3));
    EXPECT_EQ(MailText("Sub").GetHeader("Subject"), "");
    EXPECT_EQ(MailText("\n\n\n").GetHeader(""), "");
    std::string folds = "Subject: a";
    for (int i = 0; i < 10000; ++i) folds += "\r\n =?x?Q?y?=";
    // Each fold adds the 9 bytes of =?x?Q?y?= with no blank, since every next line starts an
    // encoded word and the value ends in one: 1 + 10000 * 9.
    EXPECT_EQ(MailText(folds).Subject().size(), 1u + 10000u * 9u);
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

// GetHeader reads the whole message in one pass; it must agree with cutting
// the header block first, also where line ends are mixed.
TEST(MailTextGetHeader, OnePassAgreesWithHeaderCut) {
    // Each text mixes or orders line ends and blank lines so the one-pass scan and the
    // cut-then-search reference could part ways; occurrences 0 to 2 cover both found and not-found
    // cases.
    const std::string texts[] = {
        "Subject: a\r\n\r\nSubject: b\r\n",
        "Subject: a\n\nSubject: b\n",
        "X: 1\n\nSubject: after lf blank\r\n\r\nbody",
        "X: 1\n\nSubject: after lf blank\n\nbody",
        "\r\n\r\nSubject: x",
        "\n\nSubject: x",
        "Subject: x\r\n \r\n\r\nSubject: y",
        "Subject: x\r\n\nSubject: y\r\n\r\n",
        "Subject: one\r\nSubject: two\n\nSubject: three\r\n\r\n",
        "Subject:",
        "Subject: folded\r\n\tmore\r\n",
    };
    for (const auto& t : texts) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(t + " #" + std::to_string(k));
            EXPECT_EQ(MailText(t).GetHeader("Subject", k), headerValue(headerPartOf(t), "Subject", k));
        }
    }
    // The later CRLF blank line wins over the earlier LF pair, so the Subject after the LF pair
    // still counts as header.
    EXPECT_EQ(MailText("X: 1\n\nSubject: after lf blank\r\n\r\nbody").Subject(), "after lf blank");
    // With only LF line ends, the first LF pair ends the header and leaves Subject in the body.
    EXPECT_EQ(MailText("X: 1\n\nSubject: after lf blank\n\nbody").Subject(), "");
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

// Lines are scanned a block of bytes at a time: the wanted line, a line that
// only starts like it and the blank line must be found at every offset.
TEST(MailTextGetHeader, LinesAtEveryOffset) {
    for (const char* eol : {"\r\n", "\n"}) {
        for (size_t n = 0; n < 80; ++n) {
            SCOPED_TRACE(std::to_string(n) + (eol[0] == '\r' ? " crlf" : " lf"));
            const std::string pad(n, 'p'), nl(eol);
            // " Subject: folded" continues Sender and is not a line start, so "subject: " plus pad
            // is the only header Subject. Subject therefore returns pad, and occurrence 1 is
            // empty.
            const std::string text = "X: " + pad + nl + "Sender: s" + nl + " Subject: folded" + nl +
                                     "subject: " + pad + nl + "From: f" + nl + nl + "Subject: body" + nl;
            MailText m(text);
            EXPECT_EQ(m.Subject(), pad);
            EXPECT_EQ(m.GetHeader("Subject", 1), "");
            EXPECT_EQ(m.From(), "f");
            EXPECT_EQ(m.GetHeader("Sender"), "s Subject: folded");
            EXPECT_EQ(m.GetHeader("Subject", 0), headerValue(headerPartOf(text), "Subject", 0));
            // With only pad before the blank line, the header holds no Subject; at n = 0 the text
            // starts with the blank line.
            EXPECT_EQ(MailText(pad + nl + nl + "Subject: body").Subject(), "");
        }
    }
}

}  // namespace
}  // namespace viv
