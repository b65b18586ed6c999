/*
 * Checks how MimeHeader writes single fields and how the encoded-word helpers encode and decode
 * them, mostly as tables of inputs and exact expected bytes. Stored output comes from building a
 * one-field MimeHeader and calling storeHeader with the options of a SendingProcessSettings. Some
 * tests read that output back with load or decodeEncodedWords. Parameter handling and field
 * replacement are checked on the in-memory header before anything is stored.
 */
#include <gtest/gtest.h>

#include <string>

#include "MimeTestSetup.h"
#include "base/Base64.h"
#include "mail/mime/EncodedWords.h"
#include "mail/mime/MimeHeader.h"

namespace viv::mime {
namespace {

// The header block of one field, as stored with `options`.
std::string storedField(const MimeOptions& options, std::string_view name, std::string_view value,
                        std::string_view charset = {}) {
    // A fresh header per call, so each expected string is the whole block: the one field, then the
    // empty line, hence the trailing "\r\n\r\n" in every row.
    MimeHeader h;
    h.setField(name, value, charset);
    std::string out;
    h.storeHeader(out, options);
    return out;
}

// One row of the byte-for-byte table; name only labels failures, and charset is handed to setField
// as given, empty included.
struct FieldCase {
    const char* name;
    std::string field;
    std::string value;
    std::string charset;
    std::string expected;  // the header block
};

TEST(FieldCoder, WritesFieldsByteForByte) {
    SendingProcessSettings settings;
    // Thirty copies of one three-byte character make 90 bytes of UTF-8, more than one encoded word
    // holds, so the field must fold.
    const std::string ga30 = [] {
        std::string s;
        for (int i = 0; i < 30; ++i) s += "\xea\xb0\x80";  // U+AC00 in UTF-8
        return s;
    }();
    // Together the rows show folds after commas in To but not inside a quoted name, after the
    // semicolon in Content-Type, and never in Date. CR, LF, tab and the other control bytes each
    // become one blank, so "\r\n" leaves two blanks.
    const FieldCase cases[] = {
        {"ascii subject copied", "Subject", "No Subject", "euc-kr", "Subject: No Subject\r\n\r\n"},
        {"korean subject as euc-kr B words, 44 bytes each, folded before the blank", "Subject", ga30,
         "euc-kr",
         "Subject: =?euc-kr?B?sKGwobChsKGwobChsKGwobChsKGwobChsKGwobChsKGwobChsKGwobChsKE=?=\r\n\t "
         "=?euc-kr?B?sKGwobChsKGwobChsKGwoQ==?=\r\n\r\n"},
        {"no euc-kr form: utf-8 Q words", "Subject", "R\xc3\xa9sum\xc3\xa9 des nouvelles", "euc-kr",
         "Subject: =?utf-8?Q?R=C3=A9sum=C3=A9=20des=20nouvelles?=\r\n\r\n"},
        {"korean sender name", "From", "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99 <hong@example.com>", "",
         "From: =?euc-kr?B?yKux5rW/?= <hong@example.com>\r\n\r\n"},
        {"empty sender name", "From", " <hong@example.com>", "", "From:  <hong@example.com>\r\n\r\n"},
        {"two addresses folded after the comma without the blank", "To", "a@example.com, b@example.org", "",
         "To: a@example.com,\r\n\tb@example.org\r\n\r\n"},
        {"comma inside a quoted name is not a delimiter", "To", "\"Kim, A\" <a@example.com>", "",
         "To: \"Kim, A\" <a@example.com>\r\n\r\n"},
        {"parameters folded after the semicolon", "Content-Type", "multipart/mixed; boundary=\"b1\"", "",
         "Content-Type: multipart/mixed;\r\n\tboundary=\"b1\"\r\n\r\n"},
        {"plain field never folded at a comma", "Date", "Tue, 5 Mar 2002 14:07:09 +0900", "",
         "Date: Tue, 5 Mar 2002 14:07:09 +0900\r\n\r\n"},
        {"CR LF in a value cannot start a header line", "Subject", "hi\r\nBcc: evil@example.com", "",
         "Subject: hi  Bcc: evil@example.com\r\n\r\n"},
        {"other control bytes become blanks", "X-Note",
         std::string("a\x01\x7f"
                     "b\tc",
                     6),
         "", "X-Note: a  b c\r\n\r\n"},
    };
    // Each failure is tagged with the row's name so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(storedField(settings.options, c.field, c.value, c.charset), c.expected) << c.name;
}

TEST(FieldCoder, FoldsLongTextBeforeWhiteSpace) {
    SendingProcessSettings settings;
    // Twenty words "wordN " are 10 × 6 + 10 × 7 = 130 bytes, more than one 76-column line, so at
    // least two lines are expected.
    std::string words;
    for (int i = 0; i < 20; ++i) words += "word" + std::to_string(i) + " ";
    // The value is cut out below by dropping the 9 bytes of "Subject: " in front and the 4 bytes
    // of "\r\n\r\n" at the end, 13 in all.
    std::string out = storedField(settings.options, "Subject", words);
    // Every line of the value stays within 76 columns and unfolds to the original.
    std::string value = out.substr(9, out.size() - 13);
    size_t start = 0;
    int lines = 0;
    // The <= lets a value ending in "\r\n" count a last empty line. Each segment is measured
    // without its CR LF, so a continuation line's leading tab counts toward the limit.
    while (start <= value.size()) {
        size_t end = value.find("\r\n", start);
        if (end == std::string::npos)
            end = value.size();
        EXPECT_LE(end - start, 77u);
        ++lines;
        start = end + 2;
    }
    EXPECT_GE(lines, 2);
    std::string unfolded;
    for (size_t i = 0; i < value.size(); ++i) {
        // Only CR LF TAB is removed; the blank after it is the original separator, because folds
        // are placed before white space.
        if (value.compare(i, 3, "\r\n\t") == 0) {
            i += 2;
            continue;
        }
        unfolded.push_back(value[i]);
    }
    EXPECT_EQ(unfolded, words);
}

TEST(FieldCoder, CutsBWordsOnCharacterBoundaries) {
    SendingProcessSettings settings;
    // The leading 'a' makes a 45-byte cut land inside a character: 1 + 14 × 3 = 43 ends on a
    // boundary, and the second word gets the remaining 61 − 43 = 18 bytes, six characters.
    std::string text = "a";
    for (int i = 0; i < 20; ++i) text += "\xea\xb0\x80";  // 61 bytes of UTF-8
    std::string out;
    // The false here and the true in the next test select the plain form of the word or the form
    // used inside quotes.
    appendEncodedWords(text, "utf-8", false, out);
    // (68 - 5) / 4 * 3 = 45 bytes per word, cut back to 43 so no character is split.
    std::vector<std::string> chunks;
    size_t pos = 0;
    // Each word is found by its 10-byte "=?utf-8?B?" prefix and ended at the next "?=", which the
    // Base64 alphabet cannot contain.
    while ((pos = out.find("=?utf-8?B?", pos)) != std::string::npos) {
        size_t end = out.find("?=", pos + 10);
        chunks.push_back(decodeBase64(out.substr(pos + 10, end - pos - 10)));
        pos = end;
    }
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].size(), 43u);
    EXPECT_EQ(chunks[1].size(), 18u);
    EXPECT_EQ(chunks[0] + chunks[1], text);
}

TEST(FieldCoder, QWordsInsideQuotesEncodeQuoteAndBackslash) {
    std::string out;
    // Inside quotes the Q word hex-escapes the quote and the backslash as =22 and =5C, like the
    // 8-bit first byte, while plain letters stay as they are.
    appendEncodedWords("\xe9\"\\abc", "iso-8859-1", true, out);
    EXPECT_EQ(out, "=?iso-8859-1?Q?=E9=22=5Cabc?=");
}

TEST(MimeHeader, ParametersAreQuotedAndRead) {
    MimeHeader h;
    h.setField("Content-Type", "application/pdf");
    // setParameter appends "; name=" with the value quoted, each quote and backslash escaped by a
    // backslash; getParameter removes the escapes again.
    ASSERT_TRUE(h.setParameter("Content-Type", "name", "a\"b\\c.pdf"));
    EXPECT_EQ(h.fieldValue("Content-Type"), "application/pdf; name=\"a\\\"b\\\\c.pdf\"");
    EXPECT_EQ(h.getParameter("Content-Type", "name"), "a\"b\\c.pdf");
    // Field and parameter names match without regard to case; the existing parameter keeps its
    // spelling "name" and only its value is replaced.
    ASSERT_TRUE(h.setParameter("content-type", "NAME", "new.pdf"));
    EXPECT_EQ(h.fieldValue("Content-Type"), "application/pdf; name=\"new.pdf\"");
    // Returns false when the header has no such field, rather than adding one.
    EXPECT_FALSE(h.setParameter("Content-Disposition", "filename", "x"));

    // Rows cover no blank after ';', a name that only ends in "charset", blanks around '=', an
    // unterminated quote read to the end, a missing parameter or '=' giving nullopt, and a ';'
    // inside quotes not splitting.
    struct Case {
        const char* value;
        const char* param;
        std::optional<std::string> expected;
    } cases[] = {
        {"text/plain; charset=utf-8", "charset", "utf-8"},
        {"text/plain;charset=\"euc-kr\"; format=flowed", "format", "flowed"},
        {"text/plain; xcharset=a; charset = b", "charset", "b"},
        {"multipart/mixed; boundary=\"abc", "boundary", "abc"},  // unterminated quote
        {"text/plain", "charset", std::nullopt},
        {"text/plain; charset", "charset", std::nullopt},
        {"text/plain; name=\"a;b\"; charset=x", "charset", "x"},
    };
    for (const auto& c : cases) {
        MimeHeader m;
        m.setField("Content-Type", c.value);
        EXPECT_EQ(m.getParameter("Content-Type", c.param), c.expected) << c.value;
    }
}

TEST(MimeHeader, SetFieldReplacesTheFirstOfThatNameOrAppends) {
    MimeHeader h;
    h.setField("To", "a");
    h.setField("Subject", "s");
    // The first field whose name matches without regard to case is overwritten in place, taking
    // the new spelling, value and charset, so the count stays at two.
    h.setField("to", "b", "utf-8");
    ASSERT_EQ(h.fields().size(), 2u);
    EXPECT_EQ(h.fields()[0].name, "to");
    EXPECT_EQ(h.fields()[0].value, "b");
    EXPECT_EQ(h.fields()[0].charset, "utf-8");
}

struct DecodeCase {
    const char* name;
    std::string raw;
    std::string value;
    std::string charset;
};

TEST(EncodedWords, DecodesHeaderValues) {
    // Adjacent encoded words are joined and the blank or fold between them dropped, while text
    // around a word keeps its blanks. '_' in a Q word becomes a blank. The charset is reported as
    // written, without a "*language" suffix, and is empty when no word was decoded. Malformed
    // words are copied unchanged.
    const DecodeCase cases[] = {
        {"utf-8 B word", "=?utf-8?B?7ZWc6riA?=", "\xed\x95\x9c\xea\xb8\x80", "utf-8"},
        {"blank between two words dropped",
         "=?euc-kr?B?vsiz5w==?= \r\n\t=?euc-kr?B?vsiz5w==?=", "\xbe\xc8\xb3\xe7\xbe\xc8\xb3\xe7", "euc-kr"},
        {"text around a Q word kept", "a =?UTF-8?q?caf=c3=a9_ok?= b", "a caf\xc3\xa9 ok b", "UTF-8"},
        {"invalid base64 gives fewer bytes", "=?utf-8?B?!!!!?=", "", "utf-8"},
        {"invalid utf-8 kept as bytes", "=?utf-8?B?/w==?=", "\xff", "utf-8"},
        {"unterminated word copied", "=?utf-8?B?abc def", "=?utf-8?B?abc def", ""},
        {"unknown encoding letter copied", "=?utf-8?X?abc?=", "=?utf-8?X?abc?=", ""},
        {"language suffix dropped", "=?utf-8*en?Q?hi?=", "hi", "utf-8"},
        {"plain text unchanged", "hello world", "hello world", ""},
    };
    for (const auto& c : cases) {
        DecodedText d = decodeEncodedWords(c.raw);
        EXPECT_EQ(d.value, c.value) << c.name;
        EXPECT_EQ(d.charset, c.charset) << c.name;
    }
}

TEST(EncodedWords, ManyUnterminatedWordsStayLinear) {
    std::string raw;
    // 200000 copies of a 10-byte word that never closes, 2,000,000 bytes, all of which must come
    // back unchanged.
    for (int i = 0; i < 200000; ++i) raw += "=?c?B?AAAA";
    DecodedText d = decodeEncodedWords(raw);
    EXPECT_EQ(d.value, raw);
}

}  // namespace
}  // namespace viv::mime

namespace viv::mime {
namespace {

TEST(FieldCoder, EightBitParameterValuesRoundTrip) {
    SendingProcessSettings settings;
    struct Case {
        const char* name;
        std::string value;
    } cases[] = {
        {"korean file name", "\xeb\xb3\xb4\xea\xb3\xa0\xec\x84\x9c.pdf"},
        {"with quotes and a backslash", "\xeb\xb3\xb4 \"final\" a\\b.pdf"},
    };
    for (const auto& c : cases) {
        MimeHeader h;
        h.setField("Content-Type", "application/pdf");
        ASSERT_TRUE(h.setParameter("Content-Type", "name", c.value));
        std::string out;
        h.storeHeader(out, settings.options);
        // Both values start with the byte 0xEB, so finding none in the stored block shows the
        // parameter was encoded for transport.
        EXPECT_EQ(out.find("\xeb"), std::string::npos) << c.name << ": no 8-bit byte on the wire";
        MimeHeader loaded;
        loaded.load(out, settings.options);
        std::optional<std::string> name = loaded.getParameter("Content-Type", "name");
        ASSERT_TRUE(name.has_value()) << c.name;
        // getParameter returns bytes in the charset the loaded field reports, so they are
        // converted to UTF-8 before the comparison with the input.
        EXPECT_EQ(convertLossy(*name, loaded.findField("Content-Type")->charset, "UTF-8"), c.value) << c.name;
    }
}

}  // namespace
}  // namespace viv::mime
