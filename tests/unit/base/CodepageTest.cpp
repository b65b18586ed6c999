#include <gtest/gtest.h>

#include "base/Codepage.h"

namespace viv {
namespace {

struct ConvCase {
    const char* name;
    std::string bytes;
    const char* charset;
    std::string utf8;
};

TEST(Codepage, MailCharsetsReachUtf8) {
    const ConvCase cases[] = {
        {"euc-kr", "\xc7\xd1\xb1\xdb", "euc-kr", "\xed\x95\x9c\xea\xb8\x80"},
        {"ks_c_5601-1987 alias", "\xc7\xd1", "ks_c_5601-1987", "\xed\x95\x9c"},
        {"shift_jis", "\x82\xa0", "shift_jis", "\xe3\x81\x82"},
        {"iso-8859-1", "caf\xe9", "ISO-8859-1", "caf\xc3\xa9"},
        {"windows-1252 euro", "\x80", "windows-1252", "\xe2\x82\xac"},
        {"iso-2022-jp", "\x1b$B$\"\x1b(B", "iso-2022-jp", "\xe3\x81\x82"},
        {"invalid utf-8 byte", "a\xffz", "utf-8", "a?z"},
        {"truncated utf-8", "a\xe3\x81", "UTF-8", "a??"},
        {"unknown charset keeps bytes", "ab\xc7", "x-unknown-set", "ab\xc7"},
        // The decoder takes in the whole bad pair before it reports it: the
        // conversion must stop there, not skip past the end of the input.
        {"cp949 bad pair at the end", "a\xa2\xe8", "cp949", "a?"},
    };
    for (const auto& c : cases) EXPECT_EQ(convertLossy(c.bytes, c.charset, "UTF-8"), c.utf8) << c.name;
}

TEST(Codepage, ExactConversionReportsMissingForms) {
    EXPECT_EQ(convertExact("\xed\x95\x9c", "UTF-8", "EUC-KR"), std::optional<std::string>("\xc7\xd1"));
    // An em dash has no euc-kr form? It does; a Devanagari letter does not.
    EXPECT_FALSE(convertExact("\xe0\xa4\x85", "UTF-8", "EUC-KR").has_value());
    EXPECT_EQ(convertLossy("a\xe0\xa4\x85z", "UTF-8", "EUC-KR"), "a?z");
    EXPECT_FALSE(convertExact("x", "no-such-set", "UTF-8").has_value());
}

TEST(Codepage, LocalCharsetCanBeReplaced) {
    std::string saved = localCharset();
    setLocalCharset("euc-kr");
    EXPECT_EQ(toLocal("\xed\x95\x9c", "utf-8"), "\xc7\xd1");
    setLocalCharset(saved);
    EXPECT_EQ(toLocal("\xc7\xd1", "euc-kr"), "\xed\x95\x9c");
}

}  // namespace
}  // namespace viv
