/*
 * Pins down the exact output of the Base64, quoted-printable and line-folding transfer coders
 * using small table-driven cases. encodeWith and decodeWith run one coder call into an empty
 * string, so each expectation is the coder's whole output. For Base64 the tests cover 76-character
 * lines ended by CRLF, decoding that skips foreign bytes and stops at padding, and a round trip
 * over every byte value. A randomised test also compares the body decoder with the shared
 * decodeBase64. For quoted-printable the tests cover escaping, soft breaks that never split an
 * escape, and decoding that tolerates malformed escapes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/Base64.h"
#include "mail/mime/Base64Coder.h"
#include "mail/mime/LineFoldCoder.h"
#include "mail/mime/QuotedPrintableCoder.h"

namespace viv::mime {
namespace {

// One table row: name labels a failing case in the output, in is fed to the coder and out is the
// exact expected result.
struct CodeCase {
    const char* name;
    std::string in;
    std::string out;
};

std::string encodeWith(const TransferCoder& coder, std::string_view in) {
    std::string out;
    coder.encode(in, out);
    return out;
}

std::string decodeWith(const TransferCoder& coder, std::string_view in) {
    std::string out;
    coder.decode(in, out);
    return out;
}

TEST(Base64Coder, EncodesInLinesOf76EachEndedByCrLf) {
    Base64Coder coder;
    const CodeCase cases[] = {
        {"empty", "", ""},
        {"one byte padded twice", "a", "YQ==\r\n"},
        {"two bytes padded once", "ab", "YWI=\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeWith(coder, c.in), c.out) << c.name;
    // 57 bytes fill exactly one line of 76 characters.
    std::string line(76, ' ');
    for (int i = 0; i < 19; ++i) line.replace(i * 4, 4, "eHh4");
    // 57 bytes are 19 groups of three, each giving four characters, so 19 × 4 = 76 fill one line;
    // "xxx" encodes as eHh4.
    EXPECT_EQ(encodeWith(coder, std::string(57, 'x')), line + "\r\n");
    // The 58th byte starts a new line as a single group padded twice.
    EXPECT_EQ(encodeWith(coder, std::string(58, 'x')), line + "\r\neA==\r\n");
    // encodedSize counts the line ends as well: 76 + 2 for the full line plus 4 + 2 for the padded
    // one, 84 in all.
    EXPECT_EQ(Base64Coder::encodedSize(58), line.size() + 2 + 6);
}

TEST(Base64Coder, DecodingSkipsForeignCharactersAndStopsAtPadding) {
    Base64Coder coder;
    const CodeCase cases[] = {
        {"line breaks", "YWJj\r\nZGVm\r\n", "abcdef"},
        {"a blank at a line end does not truncate", "YWJj \r\nZGVm\r\n", "abcdef"},
        {"stray bytes are skipped", "YW*Jj\x01ZG!Vm", "abcdef"},
        {"padding ends the data", "YQ==ZGVm", "a"},
        {"lone final character yields nothing", "YWJjZ", "abc"},
        {"nothing usable", "!!!!", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeWith(coder, c.in), c.out) << c.name;
}

TEST(Base64Coder, RoundTripsEveryByteValue) {
    std::string all;
    // Since 7 is odd, i * 7 runs through all 256 byte values in every 256 steps, and because 256
    // leaves 1 modulo 3, each value appears at all three positions of a three-byte group across
    // the 768 bytes.
    for (int i = 0; i < 256 * 3; ++i) all.push_back(static_cast<char>(i * 7));
    Base64Coder coder;
    EXPECT_EQ(decodeWith(coder, encodeWith(coder, all)), all);
}

TEST(QuotedPrintableCoder, EncodesBodyText) {
    QuotedPrintableCoder coder;
    // Only a line holding nothing but a full stop is escaped as =2E; a stop that starts the
    // content or is followed by text stays.
    const CodeCase cases[] = {
        {"plain text unchanged", "Hello\r\nWorld", "Hello\r\nWorld"},
        {"space before CR LF", "end \r\nx", "end=20\r\nx"},
        {"tab at the end of the content", "end\t", "end=09"},
        {"space inside a line kept", "a b", "a b"},
        {"equals sign", "a=b", "a=3Db"},
        {"eight-bit bytes in upper-case hex", "\xb0\xa1", "=B0=A1"},
        {"lone full stop line", "a\r\n.\r\nb", "a\r\n=2E\r\nb"},
        {"full stop inside a line", "a\r\n.x\r\n", "a\r\n.x\r\n"},
        {"full stop at the start of the content", ".\r\n", ".\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeWith(coder, c.in), c.out) << c.name;
}

TEST(QuotedPrintableCoder, BreaksLongLinesAfterWhiteSpace) {
    QuotedPrintableCoder coder;
    // 70 letters, a blank, then 10 letters: the break goes after the blank.
    std::string in = std::string(70, 'a') + " " + std::string(10, 'b');
    // Quoted-printable keeps the blank at the end of the first line, before the '=' of the soft
    // break.
    EXPECT_EQ(encodeWith(coder, in), std::string(70, 'a') + " =\r\n" + std::string(10, 'b'));
    // No blank at all: a break at column 75.
    std::string solid(80, 'c');
    // 75 characters plus the '=' make a line of exactly 76.
    EXPECT_EQ(encodeWith(coder, solid), std::string(75, 'c') + "=\r\n" + std::string(5, 'c'));
    // An encoded byte is never split by a soft break.
    std::string bytes(30, '\xff');
    // Each 0xff becomes the three characters =FF, and 25 escapes fill 75 columns, so the first
    // soft break falls exactly at 75 and never inside an escape.
    std::string out = encodeWith(coder, bytes);
    size_t first = out.find("=\r\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(first, 75u);
    // Splitting on CRLF checks every line, including a last one without a line end, against the
    // 76-character limit.
    for (size_t start = 0; start < out.size();) {
        size_t end = out.find("\r\n", start);
        if (end == std::string::npos)
            end = out.size();
        EXPECT_LE(end - start, 76u);
        start = end + 2;
    }
    EXPECT_EQ(decodeWith(coder, out), bytes);
}

TEST(QuotedPrintableCoder, DecodesLenientlyAndNeverPastTheEnd) {
    QuotedPrintableCoder coder;
    // An '=' not followed by two hex digits is dropped and what follows is kept; a trailing "=" or
    // "=4" must not read past the end.
    const CodeCase cases[] = {
        {"upper-case hex", "=C3=A9", "\xc3\xa9"},           {"lower-case hex", "=c3=a9", "\xc3\xa9"},
        {"soft break CR LF", "ab=\r\ncd", "abcd"},          {"soft break bare LF", "ab=\ncd", "abcd"},
        {"equals then junk keeps the junk", "a=zb", "azb"}, {"ends in equals", "abc=", "abc"},
        {"ends in equals and one digit", "abc=4", "abc4"},  {"nothing but equals", "=", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeWith(coder, c.in), c.out) << c.name;
}

TEST(LineFoldCoder, FoldsBeforeTheLastBlankPastColumn75) {
    LineFoldCoder coder;
    std::string in = std::string(70, 'a') + " " + std::string(10, 'b') + "\r\nshort";
    // The line folder puts the blank at the start of the continuation, unlike quoted-printable,
    // which keeps it before the break.
    EXPECT_EQ(encodeWith(coder, in), std::string(70, 'a') + "\r\n " + std::string(10, 'b') + "\r\nshort");
    std::string solid(100, 'x');
    EXPECT_EQ(encodeWith(coder, solid), solid) << "no blank, no fold";
    // Decoding does not unfold: folded text comes back unchanged.
    EXPECT_EQ(decodeWith(coder, "a\r\n b"), "a\r\n b");
}

}  // namespace
}  // namespace viv::mime

namespace viv::mime {
namespace {

// The body decoder must give exactly what the shared decoder gives, on clean
// and on damaged input alike.
TEST(Base64Coder, DecodesLikeTheSharedDecoder) {
    // A fixed seed makes the 2000 random inputs the same on every run.
    std::mt19937 random(7);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        size_t length = random() % 200;
        for (size_t i = 0; i < length; ++i) {
            // About 85% alphabet characters, 7% CRLF, 2% '=' and 6% arbitrary bytes, so both clean
            // and damaged input occur.
            unsigned pick = random() % 100;
            if (pick < 85)
                text.push_back(alphabet[random() % 64]);
            else if (pick < 92)
                text += "\r\n";
            else if (pick < 94)
                text.push_back('=');
            else
                text.push_back(static_cast<char>(random()));
        }
        // Starting from a non-empty string checks that decode appends to out rather than replacing
        // it.
        std::string ours = "prefix";
        Base64Coder().decode(text, ours);
        EXPECT_EQ(ours, "prefix" + decodeBase64(text)) << text;
    }
}

}  // namespace
}  // namespace viv::mime
