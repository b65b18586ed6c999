/*
 * Tests the INI document model: parsing text into sections and keys, looking values up
 * case-insensitively with a default, editing them and serializing the result. Reads follow one set
 * of rules throughout. The first copy of a duplicate section or key wins, a NUL ends a value, CRs
 * read as blanks, blanks around a value are trimmed, and one pair of surrounding quotes is
 * dropped. Several tests parse, save and parse again to show that a value reads the same after a
 * round trip. The last test checks that the streaming forEachKey scan over raw text agrees with
 * the parsed model.
 */
#include <gtest/gtest.h>

#include "base/Strings.h"
#include "platform/IniDocument.h"

namespace viv {
namespace {

struct GetCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* expected;
};

TEST(IniDocument, ReadsWithProfileSemantics) {
    // Each row parses its own text and asks for one section and key; an expected "def" means the
    // lookup found nothing and fell back to the default.
    const GetCase cases[] = {
        {"plain", "[S]\nK=v\n", "S", "K", "v"},
        {"case-insensitive names", "[Setting]\nSpamText=a\n", "SETTING", "spamtext", "a"},
        {"first duplicate key wins", "[S]\nK=1\nK=2\n", "S", "K", "1"},
        {"first duplicate section wins", "[S]\nK=1\n[s]\nK=2\n", "S", "K", "1"},
        {"blanks around = trimmed", "[S]\n  K  =  v w  \n", "S", "K", "v w"},
        {"one pair of quotes stripped", "[S]\nK=\"\"v\"\"\n", "S", "K", "\"v\""},
        {"lone quote kept", "[S]\nK=\"v\n", "S", "K", "\"v"},
        {"CRLF", "[S]\r\nK=v\r\n", "S", "K", "v"},
        {"BOM", "\xEF\xBB\xBF[S]\nK=v\n", "S", "K", "v"},
        {"no final newline", "[S]\nK=v", "S", "K", "v"},
        {"missing key", "[S]\nK=v\n", "S", "X", "def"},
        {"missing section", "[S]\nK=v\n", "T", "K", "def"},
        {"value with =", "[S]\nK=a=b\n", "S", "K", "a=b"},
        {"comment is not a key", "[S]\n;K=v\n", "S", ";K", "def"},
        {"empty file", "", "S", "K", "def"},
    };
    for (const auto& c : cases) {
        IniDocument d = IniDocument::parse(c.text);
        EXPECT_EQ(d.getString(c.section, c.key, "def"), c.expected) << c.name;
    }
}

TEST(IniDocument, IntegersReadTheirLeadingNumber) {
    IniDocument d = IniDocument::parse(
        "[S]\na=12\nb=-3\nc=12x\nd=x\ne=99999999999999999999\nf=-99999999999999999999\ng=\nh= 7\n");
    EXPECT_EQ(d.getInt("S", "a", 0), 12);
    EXPECT_EQ(d.getInt("S", "b", 0), -3);
    EXPECT_EQ(d.getInt("S", "c", 0), 12);
    EXPECT_EQ(d.getInt("S", "d", 5), 5);
    // Out-of-range numbers clamp to 2147483647 and -2147483648 instead of wrapping; a value with
    // no leading digits, or an empty one, gives the default.
    EXPECT_EQ(d.getInt("S", "e", 0), 2147483647);
    EXPECT_EQ(d.getInt("S", "f", 0), -2147483647 - 1);
    EXPECT_EQ(d.getInt("S", "g", 9), 9);
    EXPECT_EQ(d.getInt("S", "h", 0), 7);
    EXPECT_EQ(d.getInt("S", "missing", 42), 42);
}

TEST(IniDocument, WritesKeepUnknownLinesAndLineEnds) {
    IniDocument d = IniDocument::parse("; note\r\n[S]\r\nK=v\r\ngarbage line\r\n\r\n[T]\r\nX=1\r\n");
    d.setString("s", "k", "w");
    d.setString("S", "New", "n");
    d.removeKey("T", "x");
    d.setString("U", "A", "b");
    // Traced: K=v is found through s/k and rewritten as K=w, keeping its original spelling. New
    // lands after the section's last non-blank line, so after the garbage line but before the
    // blank line. Removing x leaves [T] empty, the new [U] goes at the end, and every written line
    // takes the document's CRLF ending.
    EXPECT_EQ(d.serialize(), "; note\r\n[S]\r\nK=w\r\ngarbage line\r\nNew=n\r\n\r\n[T]\r\n[U]\r\nA=b\r\n");
}

// [A] and [a] name the same section, so both copies and their keys go, leaving only [B].
TEST(IniDocument, RemoveSectionDropsEveryCopy) {
    IniDocument d = IniDocument::parse("[A]\nk=1\n[B]\nk=2\n[a]\nk=3\n");
    d.removeSection("A");
    EXPECT_EQ(d.serialize(), "[B]\nk=2\n");
    EXPECT_FALSE(d.hasSection("a"));
}

TEST(IniDocument, ValuesCannotAddLines) {
    IniDocument d;
    d.setString("S", "K", "a\r\n[X]\nY=1");
    // Each CR and LF becomes a blank, so the CR LF pair gives two blanks and [X] stays as text
    // inside the value; a document built from nothing writes LF line ends.
    EXPECT_EQ(d.serialize(), "[S]\nK=a  [X] Y=1\n");
    EXPECT_FALSE(IniDocument::parse(d.serialize()).hasSection("X"));
}

TEST(IniDocument, KeysInFileOrder) {
    IniDocument d = IniDocument::parse("[S]\nb=1\na=2\nb=3\n");
    EXPECT_EQ(d.keys("S"), (std::vector<std::string>{"b", "a", "b"}));
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

TEST(IniDocument, StrayCarriageReturnsDoNotChangeAValueOnSave) {
    // The line's CRLF is removed, leaving v and a CR; the CR reads as a blank and is trimmed, so
    // the value is v both before and after the save.
    IniDocument d = IniDocument::parse("[a]\nk=v\r\r\n");
    EXPECT_EQ(d.getString("a", "k"), "v");
    EXPECT_EQ(IniDocument::parse(d.serialize()).getString("a", "k"), "v");
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

TEST(IniDocument, ANulEndsAValueAsForEveryOtherReader) {
    // The length is passed explicitly because the literal holds NULs; 16 counts every byte up to
    // and including the final newline.
    const std::string text("[S]\nK=ab\0cd\nL=\0\n", 16);
    IniDocument d = IniDocument::parse(text);
    EXPECT_EQ(d.getString("S", "K"), "ab");
    EXPECT_EQ(d.getString("S", "L", "def"), "");
    // A value read that way survives a save unchanged.
    EXPECT_EQ(IniDocument::parse(d.serialize()).getString("S", "K"), "ab");
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

// What a value reads as the first time must be what it reads as after the
// file is written back: otherwise an account whose user ID loads as a lone
// CR is saved as a blank and vanishes at the next start.
TEST(IniDocument, AValueReadsTheSameAfterASave) {
    struct Case {
        const char* name;
        std::string line;
        std::string expected;
    };
    // Traced for the third row: the NUL cuts the value to a, CR and blank, the CR becomes a blank,
    // and trimming leaves a. In the last row the NUL cut happens before the quote pair is
    // stripped, which is why the result is ab.
    const Case cases[] = {
        {"lone CR before a NUL", std::string("K=\r\0\n", 5), ""},
        {"CR inside", "K=a\rb\n", "a b"},
        {"CR then blanks at the end", std::string("K=a\r \0x\n", 8), "a"},
        {"CR at the start", "K=\rab\n", "ab"},
        {"quotes after a NUL cut", std::string("K=\"ab\"\0x\n", 9), "ab"},
    };
    for (const auto& c : cases) {
        IniDocument d = IniDocument::parse("[S]\n" + c.line);
        EXPECT_EQ(d.getString("S", "K", "def"), c.expected) << c.name;
        // Writes back exactly what was read, so the saved text must parse to the same value.
        d.setString("S", "K", d.getString("S", "K"));
        EXPECT_EQ(IniDocument::parse(d.serialize()).getString("S", "K", "def"), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

// The section scan reads what the document model reads: first section of the
// name, first key of the name, values read the same way.
TEST(IniDocument, ForEachKeyReadsWhatTheModelReads) {
    const std::string texts[] = {
        "[S]\nK=v\n",
        "\xEF\xBB\xBF[s]\r\nK = \"v w\" \r\nL=\r\n",
        "pre=1\n[T]\nK=t\n[ S ]\nK=1\nK=2\n;K=3\n  junk\n[S]\nK=9\nM=m\n",
        std::string("[S]\nK=a\0b\nL=\rc\r\r\n[U]\nK=u", 24),
        "[S]\n=novalue\n K \t= x\n[Sx]\nK=no\n",
        "[T]\nK=t\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        IniDocument doc = IniDocument::parse(text);
        std::vector<std::pair<std::string, std::string>> seen;
        // forEachKey scans the raw text for section S and reports every key line it accepts, in
        // order and with duplicates included.
        IniDocument::forEachKey(text, "S", [&](std::string_view k, std::string v) {
            seen.emplace_back(std::string(k), std::move(v));
        });
        // Only the first occurrence of each key name, compared case-insensitively, has to match
        // the model, because the model keeps the first duplicate; later copies may carry other
        // values.
        std::vector<std::string> keys;
        for (const auto& [k, v] : seen) {
            bool first = true;
            for (const auto& other : keys) first = first && toLower(other) != toLower(k);
            keys.push_back(k);
            if (first)
                EXPECT_EQ(v, doc.getString("S", k, "missing")) << k;
        }
        // The reverse direction: each key the model lists under S must also have been seen by the
        // scan.
        for (const std::string& k : doc.keys("S")) {
            bool found = false;
            for (const auto& [sk, sv] : seen) found = found || toLower(sk) == toLower(k);
            EXPECT_TRUE(found) << k;
        }
    }
}

}  // namespace
}  // namespace viv
