/*
 * Table-driven checks pin down the text helpers that the webmail scraper runs on fetched pages.
 * They cover pulling a value after a finder string, finding URLs, quoted strings and link targets,
 * and stripping scripts, comments and tags. They also cover percent and entity decoding, URL and
 * HTML escaping, and the case-insensitive and exact substring searches. Each table row has a name
 * that SCOPED_TRACE prints, so a failing row can be found. The rows also record the edge cases: an
 * unclosed quote or tag gives an empty result, and text that is not a valid entity or escape
 * passes through unchanged.
 */
#include <gtest/gtest.h>

#include "webmail/HtmlText.h"

namespace viv::webmail {
namespace {

// One FindValue row: the page text, the finder searched for in it, and the value expected right
// after the finder.
struct Find {
    const char* name;
    std::string text;
    const char* finder;
    const char* want;
};

// The rows show how a value ends: at the matching quote when quoted, at the closing tag for a tag
// finder, and at '&' or '>' when bare. A value with no end marker runs to the end of the text. An
// '&' that starts "&gt;" does not stop the value, and in that row everything after the finder
// comes back, the later "&x=1" included.
TEST(HtmlText, FindValue) {
    const Find cases[] = {
        {"name_quoted_after_blank", "<input name= 'user' value='a b'>", "name=", "user"},
        {"value_quoted", "<input name= 'user' value='a b'>", "value=", "a b"},
        {"finder_ends_with_quote", "x sid='A1B2' y", "sid='", "A1B2"},
        {"tag_finder", "<TITLE> Inbox </TITLE>", "<title>", "Inbox"},
        {"amp_ends_value", "num=12&x=1", "num=", "12"},
        {"entity_amp_does_not_end", "num=1&gt;2&x=1", "num=", "1&gt;2&x=1"},
        {"missing_finder", "abc", "x=", ""},
        {"unclosed_quote", "a='xyz", "a=", ""},
        {"unclosed_tag", "<b>text", "<b>", ""},
        {"value_to_end", "k=v", "k=", "v"},
        {"case_insensitive_finder", "ID=7>", "id=", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindValue(c.text, c.finder), c.want);
    }
}

TEST(HtmlText, FindUrlQuotedLinkAndDownKey) {
    // The space inside the quoted action is removed and "&amp;" turns into '&'. An unquoted
    // address after the finder gives an empty result.
    EXPECT_EQ(FindUrl("<form action='http://h/a b'>", "action="), "http://h/ab");
    EXPECT_EQ(FindUrl("<meta http-equiv=refresh content='0; URL=http://host/next?sid=1&amp;a=2'>", "URL="),
              "http://host/next?sid=1&a=2");
    EXPECT_EQ(FindUrl("action=http://h/x", "action="), "");
    // FindQuoted returns the whole quoted string that holds the key. The key has to sit inside
    // quotes, so bare text before a closing quote gives nothing.
    EXPECT_EQ(FindQuoted("<a href=\"http://h/get?id=9\">", "get?id"), "http://h/get?id=9");
    EXPECT_EQ(FindQuoted("get?id=9\"", "get?id"), "");  // no opening quote after the first character
    // FindLinkHref returns the href of the anchor whose text matches, even with the text wrapped
    // in inner tags. An unquoted href runs up to the tag's '>', so the class attribute comes back
    // with it.
    EXPECT_EQ(FindLinkHref("<a href='list?p=2'><b>Next</b></a>", "Next"), "list?p=2");
    EXPECT_EQ(FindLinkHref("<a href=list?p=2 class=n>Next</a>", "Next"), "list?p=2 class=n");
    // The text has no anchor before it, so no href is found.
    EXPECT_EQ(FindLinkHref("<p><b><i>Next</i></b>", "next"), "");
    EXPECT_EQ(FindLinkHref("Next", "Next"), "");
    // FindDownKey returns true whenever the finder occurs. The key runs up to the next '&', and
    // with no '&' after it the key comes back empty rather than running to the end.
    std::string key;
    EXPECT_TRUE(FindDownKey("x key=XYZ&y", "key=", key));
    EXPECT_EQ(key, "XYZ");
    EXPECT_TRUE(FindDownKey("x key=XYZ", "key=", key));
    EXPECT_EQ(key, "");
    EXPECT_FALSE(FindDownKey("x", "key=", key));
}

// Fields of one StripScriptsAndComments row: its name, the input and the expected output.
TEST(HtmlText, Cleaning) {
    struct Case {
        const char* name;
        std::string in;
        std::string want;
    };
    // Only a bare "<script>" opening tag, in any letter case, is removed together with its closing
    // tag and the text between them. "<!-- -->" comments are removed too. A script tag with
    // attributes, or a script or comment whose closing part is missing, stays unchanged.
    const Case strip[] = {
        {"script_and_comment", "a<SCRIPT>x</Script>b<!--c-->d", "abd"},
        {"script_with_attributes_kept", "a<script src=x>y</script>b", "a<script src=x>y</script>b"},
        {"unclosed_script_kept", "a<script>b", "a<script>b"},
        {"unclosed_comment_kept", "a<!--b", "a<!--b"},
    };
    for (const auto& c : strip) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripScriptsAndComments(c.in), c.want);
    }
    // StripTags drops the tags, trims the spaces and surrounding double quotes, and treats an
    // unclosed '<' as cutting off the rest of the text.
    EXPECT_EQ(StripTags(" \"<b>Hello</b>\" "), "Hello");
    EXPECT_EQ(StripTags("a<b"), "a");
    EXPECT_EQ(StripTags("x<i>y</i>z"), "xyz");
}

TEST(HtmlText, Decoding) {
    bool decoded = true;
    // "%25" decodes to '%', yet the flag comes back false for this input. "%00" is left undecoded,
    // and an escape cut short at the end stays as written.
    EXPECT_EQ(PercentDecode("100%25", &decoded), "100%");
    EXPECT_FALSE(decoded);
    EXPECT_EQ(PercentDecode("a%00b", &decoded), "a%00b");
    EXPECT_FALSE(decoded);
    EXPECT_EQ(PercentDecode("%41%4a", &decoded), "AJ");
    EXPECT_TRUE(decoded);
    EXPECT_EQ(PercentDecode("ab%4", &decoded), "ab%4");
    // DecodeText decodes "%41" and turns "&nbsp;" into a space. "&amp;lt;" comes out as "<", so
    // entities are decoded twice over, and the outer spaces are trimmed.
    std::string t = " %41 &amp;lt; &nbsp;&quot;x&quot; ";
    EXPECT_TRUE(DecodeText(t, true));
    EXPECT_EQ(t, "A <  \"x\"");
    // Decimal and hex forms both decode. A number too long, or "&#" without digits, is kept as
    // text. NUL, tab, 127 and the surrogate D800 produce nothing. A code point above FFFF yields a
    // four-byte UTF-8 sequence.
    const std::pair<std::string, std::string> entities[] = {
        {"&#65;&#x42;", "AB"},
        {"&#1234567890;", "&#1234567890;"},
        {"a&#b", "a&#b"},
        {"&#0;x", "x"},
        {"&#9;&#127;x", "x"},
        {"&#xD800;x", "x"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#xD55C;", "\xED\x95\x9C"},
        {"&#&#65;", "&#A"},
    };
    for (const auto& [in, want] : entities) EXPECT_EQ(DecodeNumericEntities(in), want) << in;
    // Bytes that are not valid UTF-8 become '?'.
    EXPECT_EQ(Utf8ToAnsi("ok\xFFok"), "ok?ok");
}

TEST(HtmlText, EscapingAndFindNoCase) {
    // Letters, digits and "-_.~" are kept; every other byte, including space, newline and bytes
    // above 0x7F, is written as uppercase %XX.
    EXPECT_EQ(EscapeUrl("a b\xE9\n-_.~&"), "a%20b%E9%0A-_.~%26");
    EXPECT_EQ(EscapeHtml("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
    // Only the five named entities and "&#39;" are decoded; an unknown name such as "&x;" stays as
    // written.
    EXPECT_EQ(DecodeCharEntities("a&amp;b&lt;&gt;&quot;&#39;&x;"), "a&b<>\"'&x;");
    // FindNoCase returns an index or -1. It also gives -1 for an empty pattern, a pattern longer
    // than the text, and a start past the end.
    EXPECT_EQ(FindNoCase("abcABC", "Bc", 0), 1);
    EXPECT_EQ(FindNoCase("abcABC", "bc", 2), 4);
    EXPECT_EQ(FindNoCase("abc", "abcd", 0), -1);
    EXPECT_EQ(FindNoCase("abc", "", 0), -1);
    EXPECT_EQ(FindNoCase("abc", "c", 9), -1);
    // A long pattern that nearly matches everywhere moves to the linear
    // search part-way; the answers stay the same.
    const std::string hay = std::string(5000, 'A') + "xYz" + std::string(40, 'a') + "B";
    // The text is 3000 'a' then 'b', so the 501-character pattern can only end at the 'b', which
    // puts its start at 3001 - 501 = 2500.
    EXPECT_EQ(FindNoCase(std::string(3000, 'a') + "b", std::string(500, 'A') + "B", 0), 2500);
    // The text holds 5000 'A' at 0..4999, then "xYz" at 5000..5002, then 40 'a' at 5003..5042,
    // then 'B' at 5043. The 41-character pattern therefore fits only at 5003.
    EXPECT_EQ(FindNoCase(hay, std::string(40, 'a') + "b", 0), 5003);
    EXPECT_EQ(FindNoCase(hay, "XYZ" + std::string(13, 'A'), 0), 5000);
    EXPECT_EQ(FindNoCase(hay, "XYZ" + std::string(14, 'A'), 0), 5000);
    // Only 40 'a' precede the 'B', so 41 'a' followed by 'b' never fits. "ab" fits once, at 5042,
    // so a search starting at 5043 finds nothing.
    EXPECT_EQ(FindNoCase(hay, std::string(41, 'a') + "b", 0), -1);
    EXPECT_EQ(FindNoCase(hay, "ab", 0), 5042);
    EXPECT_EQ(FindNoCase(hay, "ab", 5043), -1);
    // The exact search answers as std::string_view::find does.
    const std::string_view text = "abcAbcabc";
    // The starts include 9, the text length, and 12, past it, so the empty-pattern and
    // out-of-range answers are compared as well.
    for (std::string_view pat : {"abc", "Abc", "bca", "c", "", "abcabcabcabc", "x"})
        for (size_t from : {0u, 1u, 4u, 9u, 12u})
            EXPECT_EQ(FindExact(text, pat, from), text.find(pat, from)) << pat;
    EXPECT_EQ(FindExact(std::string(3000, 'a') + "b", std::string(500, 'a') + "b"), 2500u);
}

}  // namespace
}  // namespace viv::webmail
