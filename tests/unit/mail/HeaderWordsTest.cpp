#include <gtest/gtest.h>

#include <string>

#include "base/Base64.h"
#include "base/Codepage.h"
#include "mail/HeaderWords.h"

namespace viv {
namespace {

// Every case here expects a UTF-8 local code page; the fixture restores
// whatever the process had.
class DecodeHeaderWordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = localCharset();
        setLocalCharset("UTF-8");
    }
    void TearDown() override { setLocalCharset(saved_); }
    std::string saved_;
};

struct Case {
    const char* name;
    std::string in;
    std::string out;
};

void runTable(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        std::string s = c->in;
        decodeHeaderWordsInPlace(s);
        EXPECT_EQ(s, c->out);
        EXPECT_EQ(decodeHeaderWords(c->in), c->out);
    }
}

TEST_F(DecodeHeaderWordsTest, CharsetsIntoLocalText) {
    const Case cases[] = {
        {"utf-8 base64", "=?utf-8?B?R3LDvMOfZQ==?=", "Grüße"},
        {"UTF-8 upper case, q", "=?UTF-8?q?Gr=C3=BC=C3=9Fe?=", "Grüße"},
        {"utf-8 hangul", "=?utf-8?b?7ZWc6riA?=", "한글"},
        {"euc-kr", "=?euc-kr?B?x9Gx2yDBprjx?=", "한글 제목"},
        {"ks_c_5601-1987 alias", "=?ks_c_5601-1987?B?x9Gx2yDBprjx?=", "한글 제목"},
        {"iso-8859-1", "=?ISO-8859-1?Q?Gr=FC=DFe?=", "Grüße"},
        {"gb2312", "=?gb2312?B?1tDOxA==?=", "中文"},
        {"iso-2022-jp", "=?iso-2022-jp?B?GyRCRnxLXDhsGyhC?=", "日本語"},
        {"iso-2022-jp vendor row 13", "=?ISO-2022-JP?B?GyRCLSEbKEI=?=", "①"},
        {"iso-2022-jp half-width kana", "=?iso-2022-jp?B?GyhJMRsoQg==?=", "ｱ"},
        {"iso-2022-jp odd byte at end", "=?iso-2022-jp?B?GyRCRnxL?=", "日?"},
        {"iso-2022-jp odd byte after pairs", "=?iso-2022-jp?B?GyRCRnxLXDg=?=", "日本?"},
        {"iso-2022-jp trailing esc", "=?iso-2022-jp?Q?=1B$BF|=1B?=", "日?"},
        {"iso-2022-jp esc with one byte", "=?iso-2022-jp?Q?a=1B$?=", "a?"},
        {"unknown charset keeps bytes", "=?x-unknown?Q?a=FFb?=",
         "a\xFF"
         "b"},
        {"invalid utf-8 becomes ?", "=?utf-8?Q?a=FF=C3b?=", "a??b"},
        {"language suffix", "=?utf-8*en?Q?hi?=", "hi"},
        {"us-ascii non-ascii byte", "=?us-ascii?Q?a=E9?=", "a?"},
    };
    runTable(std::begin(cases), std::end(cases));
}

TEST_F(DecodeHeaderWordsTest, WordsAndTextAround) {
    const Case cases[] = {
        {"no word", "plain subject", "plain subject"},
        {"empty", "", ""},
        {"only opener", "a =? b", "a =? b"},
        {"only closer", "a ?= b", "a ?= b"},
        {"text around", "Re: =?utf-8?B?QQ==?= and more", "Re: A and more"},
        {"blank between words dropped", "=?utf-8?Q?a?= =?utf-8?Q?b?=", "ab"},
        {"blanks, tab and fold between words dropped", "=?utf-8?Q?a?= \t\r\n =?utf-8?Q?b?=", "ab"},
        {"korean subject split in words", "=?utf-8?B?7ZWc?= =?utf-8?B?6riA?=", "한글"},
        {"three words", "=?utf-8?Q?a?= =?utf-8?Q?b?= =?utf-8?Q?c?=", "abc"},
        {"blank before plain text kept", "=?utf-8?Q?a?= b =?utf-8?Q?c?=", "a b c"},
        {"blank before a word after text kept", "x =?utf-8?Q?a?=", "x a"},
        {"blank before a broken word kept", "=?utf-8?Q?a?= =?utf-8?Q?b", "a b"},
        {"blank before a word of unknown marker kept", "=?utf-8?Q?a?= =?utf-8?Z?b?=", "a f-8?Z?b"},
        {"adjacent words", "=?utf-8?Q?a?==?utf-8?Q?b?=", "ab"},
        {"name and address", "=?euc-kr?B?x9Gx2w==?= <kim@example.kr>", "한글 <kim@example.kr>"},
        {"empty encoded text",
         "x=?utf-8?Q?"
         "?=y",
         "xy"},
        {"base64 split mid-character", "=?utf-8?B?7ZU=?==?utf-8?B?nA==?=", "???"},
    };
    runTable(std::begin(cases), std::end(cases));
}

TEST_F(DecodeHeaderWordsTest, QForm) {
    const Case cases[] = {
        {"underscore is blank", "=?utf-8?Q?a_b?=", "a b"},
        {"upper hex", "=?utf-8?Q?=41=42?=", "AB"},
        {"lower-case second digit", "=?utf-8?Q?=4a?=", "J"},
        {"lower-case first digit: = dropped", "=?utf-8?Q?=e9?=", "e9"},
        {"= before other character", "=?utf-8?Q?a=Zb?=", "aZb"},
        {"= then one char at the end", "=?utf-8?Q?a=4?=", "a4"},
        {"= at the very end", "=?utf-8?Q?a=?=", "a"},
        {"soft line break", "=?utf-8?Q?a=\r\nb?=", "ab"},
        {"= cr without lf", "=?utf-8?Q?a=\rb?=", "a b"},
    };
    runTable(std::begin(cases), std::end(cases));
}

TEST_F(DecodeHeaderWordsTest, MalformedWords) {
    const Case cases[] = {
        {"no closing ?=: opener, charset, marker lost", "a?= =?utf-8?Q?abc and more", "a?= abc and more"},
        {"no closing and no ?= anywhere: unchanged", "=?utf-8?Q?abc and =? more",
         "=?utf-8?Q?abc and =? more"},
        {"no closing, nothing after marker", "?= x =?utf-8?B?", "?= x "},
        {"no marker: two characters dropped", "=?xy?=z", "z"},
        {"no marker, text appended raw", "=?abcdef?=", "cdef"},
        {"unknown marker letter", "=?utf-8?X?abc?=", "f-8?X?abc"},
        {"marker of a later word not borrowed", "=?utf-8?Z?a?= =?utf-8?B?QQ==?=", "f-8?Z?a A"},
        {"opener at the very end", "a?= =?", "a?= "},
        {"base64 with junk skipped", "=?utf-8?B?Q*Q=!=?=", "A"},
        {"base64 padding stops", "=?utf-8?B?QQ==QUJD?=", "A"},
        {"empty charset with marker", "=??Q?a_b?=", "a b"},
    };
    runTable(std::begin(cases), std::end(cases));
}

TEST_F(DecodeHeaderWordsTest, ControlBytesNeverMakeLines) {
    const Case cases[] = {
        {"cr lf from q", "=?utf-8?Q?a=0D=0Ab?=", "a  b"},
        {"tab from base64", "=?utf-8?B?YQli?=", "a b"},
        {"nul and bell dropped", "=?utf-8?Q?a=00=07b=7F?=", "ab"},
        {"plain text with line break", "a\r\nb", "a  b"},
        {"control in text between words", "x\x01=?utf-8?Q?y?=", "xy"},
        {"esc from unknown charset dropped", "=?x-none?Q?a=1Bb?=", "ab"},
    };
    runTable(std::begin(cases), std::end(cases));
}

TEST(DecodeHeaderWordsLocal, NonUtf8LocalCodePage) {
    std::string saved = localCharset();
    setLocalCharset("EUC-KR");
    // Hangul has a form in EUC-KR; Thai has none.
    EXPECT_EQ(decodeHeaderWords("=?utf-8?b?7ZWc6riA?="), "\xC7\xD1\xB1\xDB");
    EXPECT_EQ(decodeHeaderWords("=?euc-kr?B?x9Gx2w==?="), "\xC7\xD1\xB1\xDB");
    EXPECT_EQ(decodeHeaderWords("=?utf-8?Q?=E0=B8=81?="), "?");
    setLocalCharset(saved);
}

TEST(QWordAndIso2022jp, DirectHelpers) {
    std::string out;
    decodeHeaderQWord("=3D_=", out);
    EXPECT_EQ(out, "= ");
    out.clear();
    iso2022jpToShiftJis("a\x1b$BF|\x1b(Jb", out);
    EXPECT_EQ(out,
              "a\x93\xfa"
              "b");
    out.clear();
    // Pair bytes outside the JIS range become "?".
    iso2022jpToShiftJis("\x1b$B\x01\x02", out);
    EXPECT_EQ(out, "?");
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

// The direct route into UTF-8 must agree with the code-page layer for every
// charset name mail uses, aliases and invalid bytes included.
TEST_F(DecodeHeaderWordsTest, DirectRouteAgreesWithCodePageLayer) {
    const std::string samples[] = {
        std::string("\xC7\xD1\xB1\xDB \xC1\xA6\xB8\xF1"),  // EUC-KR
        std::string("\xB0\xA1\xFF\xC7"),                   // invalid and truncated
        std::string("\xD6\xD0\xCE\xC4\x81\x40"),           // GB2312 plus a GBK-only character
        std::string("\x93\xFA\x96\x7B\x87\x40"),           // Shift_JIS with a vendor character
        std::string("Gr\xFC\xDF"
                    "e"),
    };
    for (const char* charset : {"euc-kr", "ks_c_5601-1987", "KSC5601", "gb2312", "GBK", "shift_jis", "x-sjis",
                                "sjis", "windows-1252", "iso-8859-2", "big5", "utf8"}) {
        for (const auto& bytes : samples) {
            SCOPED_TRACE(std::string(charset) + " " + bytes);
            std::string word = "=?" + std::string(charset) + "?B?" + encodeBase64(bytes) + "?=";
            EXPECT_EQ(decodeHeaderWords(word), toLocal(bytes, charset));
        }
    }
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

// Servers can name any number of charsets; past the converter cache's bound
// every known one must still convert and every unknown one pass through.
TEST_F(DecodeHeaderWordsTest, ManyCharsetNamesStayCorrect) {
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 80; ++i) {
            const std::string unknown = "=?x-made-up-" + std::to_string(i) + "?Q?a=FFb?=";
            EXPECT_EQ(decodeHeaderWords(unknown),
                      "a\xFF"
                      "b");
        }
        for (const char* cs : {"euc-kr", "EUC-KR", "Euc-Kr", "cp949", "ks_c_5601-1987"})
            EXPECT_EQ(decodeHeaderWords(std::string("=?") + cs + "?B?x9Gx2w==?="), "한글") << cs;
        EXPECT_EQ(decodeHeaderWords("=?iso-8859-1?Q?=FC?="), "ü");
    }
}

}  // namespace
}  // namespace viv

#include <iconv.h>

namespace viv {
namespace {

// What one iconv call into UTF-8 gives for input it takes without error: the
// reference for words a charset decodes into values outside Unicode.
std::string iconvUtf8(const std::string& bytes, const char* charset) {
    iconv_t cd = iconv_open("UTF-8", charset);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(bytes.size() * 8 + 16, '\0');
    char* src = const_cast<char*>(bytes.data());
    size_t left = bytes.size(), room = out.size();
    char* dst = out.data();
    EXPECT_NE(iconv(cd, &src, &left, &dst, &room), static_cast<size_t>(-1)) << charset;
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

// Words go through wide characters; every value, in Unicode or not, must
// come out as iconv's own conversion into UTF-8 writes it.
TEST_F(DecodeHeaderWordsTest, WideRouteAgreesWithIconv) {
    std::string longKorean;
    for (int i = 0; i < 300; ++i) longKorean += "\xC7\xD1\xB1\xDB ";
    const struct {
        const char* charset;
        std::string bytes;
    } cases[] = {
        {"UCS-4", std::string("\0\0\0A\0\x11\0\0\0\0\0B", 12)},  // past U+10FFFF
        {"UCS-4", std::string("\0\0\0A\x7F\0\0\0\0\0\0B", 12)},  // far past it
        {"UTF-32BE", std::string("\0\x01\xF6\x00", 4)},          // four bytes in UTF-8
        {"UTF-16BE", std::string("\xD8\x3D\xDE\x00\0A", 6)},     // a surrogate pair
        {"ISO-8859-1", std::string("\xC0\xFF")},                 // two bytes in UTF-8
        {"EUC-KR", longKorean},                                  // longer than any buffer start
        {"CP932", std::string("\x93\xFA\x96\x7B\xB1")},          // half-width kana too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " " + std::to_string(c.bytes.size()));
        const std::string word = "=?" + std::string(c.charset) + "?B?" + encodeBase64(c.bytes) + "?=";
        EXPECT_EQ(decodeHeaderWords(word), iconvUtf8(c.bytes, c.charset));
    }
}

// glibc's CP949 decoder reports a bad pair only after taking it in; the word
// must end there, not read past its end.
TEST_F(DecodeHeaderWordsTest, DecoderTakingInBadBytesStopsTheWord) {
    for (const char* word :
         {"=?cp949?Q?=A2=E8?=", "=?ks_c_5601-1987?Q?=A2=E8?=", "=?cp949?Q?=A2=E8=A2=E8?="}) {
        SCOPED_TRACE(word);
        const std::string out = decodeHeaderWords(word);
        EXPECT_FALSE(out.empty());
        EXPECT_EQ(out.find_first_not_of('?'), std::string::npos) << out;
    }
}

// Markers are searched a block of bytes at a time; words and gaps of every
// length around the block size must read as short ones do.
TEST_F(DecodeHeaderWordsTest, WordsAtEveryOffset) {
    for (size_t n = 0; n < 70; ++n) {
        SCOPED_TRACE(n);
        const std::string pad(n, 'x'), text(n, 'A');
        EXPECT_EQ(decodeHeaderWords(pad + "=?utf-8?Q?" + text + "?= " + pad), pad + text + " " + pad);
        EXPECT_EQ(decodeHeaderWords(pad + "?= =?utf-8?Q?" + text), pad + "?= " + text);
        EXPECT_EQ(decodeHeaderWords(pad + "=?utf-8?Q?" + text), pad + "=?utf-8?Q?" + text);
        EXPECT_EQ(decodeHeaderWords("=?utf-8?B?" + encodeBase64(pad + "\xED\x95\x9C") + "?=" + pad),
                  pad + "한" + pad);
        EXPECT_EQ(decodeHeaderWords(pad + "\r\n\t\x01" + pad), pad + "   " + pad);
        EXPECT_EQ(decodeHeaderWords(pad + "=?utf-8?Q?a=01?=" + pad), pad + "a" + pad);
    }
    // The only "?=" is the end of the marker itself: the word has no end.
    EXPECT_EQ(decodeHeaderWords("=?utf-8?Q?=abc"), "=abc");
}

}  // namespace
}  // namespace viv
