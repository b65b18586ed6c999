/*
 * Tests the helpers that turn a parsed mail into text and a page to show: entity unescaping,
 * file-name cleaning, header decoding into the local charset, choosing and wrapping the body part
 * as HTML, stripping active HTML, spotting attachments, and checking charset names for the meta
 * element. A MimeBody is loaded from raw text and then passed to DisplayHeader, BuildViewHtml or
 * HasAttachmentParts. setLocalCharset is shared process state, so tests that change it set it back
 * to UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Codepage.h"
#include "mail/mime/DisplayText.h"
#include "mail/mime/HtmlSanitizer.h"
#include "mail/mime/ViewHtml.h"

namespace viv::mime {
namespace {

// When no charset meta element is written, a page is exactly this start, the body text, and
// kPageEnd.
const std::string kPlainPageStart = "<html>\r\n<span style=\"font-size:10pt;\">\r\n";
const std::string kPageEnd = "\r\n</span></html>";

std::string loaded(std::string_view mail, MimeBody& b) {
    b.load(mail);
    return BuildViewHtml(b);
}

TEST(UnescapeEntities, ReplacesInOrder) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a &amp; b", "a & b"}, {"&amp;lt;", "<"},  {"x&nbsp;y", "x y"},        {"&quot;q&quot;", "\"q\""},
        {"&lt;b&gt;", "<b>"},   {"\\(c\\)", "(c)"}, {"&unknown;", "&unknown;"}, {"", ""},
    };
    // Replacements run in sequence, &amp; first, so "&amp;lt;" becomes "&lt;" and then "<".
    // Backslashes before parentheses are dropped, and unknown entities stay as they are.
    for (const auto& c : cases) {
        std::string s = c.in;
        UnescapeEntities(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(makeSafeFileName, ReplacesWhatAFileNameCannotHold) {
    std::string longStem(300, 'n');
    std::string longKorean;
    for (int i = 0; i < 100; ++i) longKorean += "\xea\xb0\x80";
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\\b/c:d*e?f\"g<h>i|j.txt", "a b c d e f g h i j.txt"},
        {std::string("tab\there\x01.txt"), "tab here .txt"},
        {"", "attachment"},
        {".", "attachment"},
        {"..", "attachment"},
        {"../../etc/passwd", ".. .. etc passwd"},
        {longStem + ".pdf", std::string(251, 'n') + ".pdf"},
        {longKorean + ".doc", longKorean.substr(0, 249) + ".doc"},
    };
    // Forbidden and control characters become blanks, so "../../etc/passwd" loses its slashes. An
    // empty name, "." or ".." becomes "attachment". Long names are cut to 255 bytes with the
    // extension kept: 251 n plus ".pdf" makes 255. The 3-byte characters stop at 249 bytes, 83
    // whole characters, so no character is split.
    for (const auto& c : cases) {
        std::string s = c.in;
        makeSafeFileName(s);
        EXPECT_EQ(s, c.out) << c.in.substr(0, 40);
        EXPECT_LE(s.size(), 255u);
    }
}

TEST(DisplayHeader, OneLineInTheLocalCodePage) {
    setLocalCharset("UTF-8");
    struct Case {
        const char* name;
        std::string header;
        std::string expected;
    } cases[] = {
        {"utf-8 word", "Subject: =?utf-8?B?7ZWc6riA?=\r\n", "\xed\x95\x9c\xea\xb8\x80"},
        {"euc-kr word converted", "Subject: =?euc-kr?B?vsiz5w==?=\r\n", "\xec\x95\x88\xeb\x85\x95"},
        {"invalid utf-8 gets a replacement", "Subject: =?utf-8?B?/w==?=\r\n", "?"},
        {"folded value on one line, tabs blank", "Subject: a\r\n\tb\tc\r\n", "a b c"},
        {"lone CR becomes a blank", "Subject: a\rb\r\n", "a b"},
        {"entities undone", "Subject: Tom &amp; Jerry\r\n", "Tom & Jerry"},
        {"absent field", "X: y\r\n", ""},
        {"iso-2022-jp word", "Subject: =?iso-2022-jp?B?GyRCJCIbKEI=?=\r\n", "\xe3\x81\x82"},
    };
    // The header is looked up as "subject", so the field name matches in any letter case. Encoded
    // words come out in the local charset, folds, tabs and a lone CR become blanks, and an absent
    // field gives an empty string.
    for (const auto& c : cases) {
        MimeBody b;
        b.load(c.header + "\r\n");
        EXPECT_EQ(DisplayHeader(b, "subject"), c.expected) << c.name;
    }
}

TEST(DisplayHeader, CharactersWithoutALocalFormBecomeQuestionMarks) {
    setLocalCharset("EUC-KR");
    MimeBody b;
    b.load("Subject: =?utf-8?B?6rCA8J+YgA==?=\r\n\r\n");
    std::string shown = DisplayHeader(b, "Subject");
    // The local charset is set back before the check, so later tests see UTF-8. The first
    // character has an EUC-KR form and the second does not, so the second becomes '?'.
    setLocalCharset("UTF-8");
    EXPECT_EQ(shown, "\xb0\xa1?");
}

TEST(BuildViewHtml, ChoosesAndShowsTheBodyPart) {
    const std::string alternative =
        "Content-Type: multipart/alternative; boundary=a\r\n\r\n"
        "--a\r\nContent-Type: text/plain\r\n\r\nplain version\r\n"
        "--a\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html version</p>\r\n"
        "--a--\r\n";
    const std::string plainOnly =
        "Content-Type: text/plain; charset=\"euc-kr\"\r\n\r\nline 1\r\nline <2> & 3\nend";
    const std::string namedText =
        "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
        "--m\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n\r\nattached text\r\n--m--\r\n";
    const std::string script = "Content-Type: text/plain\r\n\r\n<script>alert(1)</script>";
    const std::string hostileCharset =
        "Content-Type: text/plain; charset=\"x\\\"><script>alert(1)</script>\"\r\n\r\nhi";
    struct Case {
        const char* name;
        std::string mail;
        std::string page;
    } cases[] = {
        {"alternative shown from its html part", alternative,
         kPlainPageStart + "<p>html version</p>" + kPageEnd},
        {"plain text escaped, line breaks as br", plainOnly,
         "<html>\r\n<head>\r\n<meta http-equiv=\"content-type\" content=\"text/html; charset=euc-kr\">\r\n"
         "</head>\r\n<span style=\"font-size:10pt;\">\r\nline 1<br>\r\nline &lt;2&gt; &amp; 3<br>\r\nend" +
             kPageEnd},
        {"a named text part is an attachment", namedText, kPlainPageStart + kPageEnd},
        {"script in plain text shown as text", script,
         kPlainPageStart + "&lt;script&gt;alert(1)&lt;/script&gt;" + kPageEnd},
        {"hostile charset name gets no meta element", hostileCharset, kPlainPageStart + "hi" + kPageEnd},
    };
    // The html part of an alternative is used as is. Plain text is escaped, with "<br>" at each
    // line break, and its charset goes into a meta element. A text part with a name counts as an
    // attachment and shows nothing. A charset name that fails isPlainCharsetName gets no meta
    // element.
    for (const auto& c : cases) {
        MimeBody b;
        EXPECT_EQ(loaded(c.mail, b), c.page) << c.name;
    }
}

TEST(HtmlSanitizer, RemovesActiveContent) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"script element and content", "a<script type=x>alert(1)</SCRIPT >b", "ab"},
        {"unclosed script drops the rest", "a<script>alert(1)", "a"},
        {"iframe, object, embed", "<iframe src=x>t</iframe><object>o</object><embed src=y>z", "z"},
        {"event handlers", "<body onload=\"x()\" class=c><img src=a.png OnError=y>",
         "<body class=\"c\"><img src=\"a.png\">"},
        {"javascript URL", "<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"obfuscated javascript URL", "<a href=\"jav&#x61;&#09;script&colon;alert(1)\">x</a>", "<a>x</a>"},
        {"meta refresh", "<meta http-equiv=\"Refresh\" content=\"0;url=http://x\"><meta charset=utf-8>",
         "<meta charset=\"utf-8\">"},
        {"comments dropped", "a<!-- <script> -->b", "ab"},
        {"plain markup kept", "<p class='x'>Hi &amp; bye</p>", "<p class=\"x\">Hi &amp; bye</p>"},
        {"a bare less-than kept as text", "1 < 2", "1 &lt; 2"},
        {"unterminated tag dropped", "ok<a href=\"x", "ok"},
    };
    // Script, iframe, object and embed elements are dropped with their content; an unclosed script
    // drops everything after it. Event handlers and javascript URLs are removed even when hidden
    // with entities, and kept attributes are rewritten in double quotes. A bare "<" becomes
    // "&lt;", and an unterminated tag is dropped.
    for (const auto& c : cases) EXPECT_EQ(sanitizeHtml(c.in), c.out) << c.name;
}

TEST(HasAttachmentParts, AttachmentsAndAttachedMail) {
    struct Case {
        const char* name;
        std::string mail;
        bool expected;
    } cases[] = {
        {"plain mail", "Content-Type: text/plain\r\n\r\nhi", false},
        {"filename in the disposition",
         "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n\r\nbody\r\n--m\r\n"
         "Content-Disposition: attachment; filename=\"a.pdf\"\r\n\r\nx\r\n--m--",
         true},
        {"extended filename", "Content-Disposition: attachment; filename*=utf-8''a.pdf\r\n\r\nx", true},
        {"attached message", "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\nx", true},
        {"empty name is no attachment", "Content-Type: application/pdf; name=\"\"\r\n\r\nx", false},
    };
    // A filename in the disposition, in plain or extended form, or an attached message counts as
    // an attachment. An empty name does not.
    for (const auto& c : cases) {
        MimeBody b;
        b.load(c.mail);
        EXPECT_EQ(HasAttachmentParts(b), c.expected) << c.name;
    }
}

TEST(ViewHtml, CharsetNamesForTheMetaElement) {
    // A name passes only if it is non-empty, at most 40 characters (41 fails), and has no quote,
    // angle bracket or blank.
    EXPECT_TRUE(isPlainCharsetName("utf-8"));
    EXPECT_TRUE(isPlainCharsetName("ISO_8859-1:1987"));
    EXPECT_FALSE(isPlainCharsetName(""));
    EXPECT_FALSE(isPlainCharsetName(std::string(41, 'a')));
    EXPECT_FALSE(isPlainCharsetName("utf-8\">"));
    EXPECT_FALSE(isPlainCharsetName("a b"));
}

}  // namespace
}  // namespace viv::mime
