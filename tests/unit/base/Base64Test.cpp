/*
 * Checks the lenient base64 decoder against a table of inputs: missing padding, skipped blanks,
 * junk and high bytes, and a stop at the first pad. It also checks that encoding pads short groups
 * and that decoding undoes encoding.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Base64.h"

namespace viv {
namespace {

TEST(Base64, DecodeTable) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"empty", "", ""},
        {"rfc 4648 vectors", "Zm9vYmFy", "foobar"},
        {"one pad", "Zm9vYmE=", "fooba"},
        {"two pads", "Zm9vYg==", "foob"},
        {"missing padding, three left", "Zm9vYmE", "fooba"},
        {"missing padding, two left", "Zm9vYg", "foob"},
        {"lone last character dropped", "Zm9vY", "foo"},
        {"line breaks and blanks skipped", "Zm9v\r\n YmFy\r\n", "foobar"},
        {"junk skipped", "Z!m*9~v", "foo"},
        {"stops at padding", "Zg==Zm9v", "f"},
        {"pad first", "=Zm9v", ""},
        {"high bytes skipped",
         "Zm\xff\x80"
         "9v",
         "foo"},
        {"sixteen low bytes", "AAECAwQFBgcICQoLDA0ODw==",
         std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16)},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the case name to any failure inside this loop pass, so a failing row
        // can be told apart from the others.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeBase64(c.in), c.out);
    }
}

TEST(Base64, EncodeRoundTrip) {
    EXPECT_EQ(encodeBase64(""), "");
    EXPECT_EQ(encodeBase64("f"), "Zg==");
    EXPECT_EQ(encodeBase64("fo"), "Zm8=");
    EXPECT_EQ(encodeBase64("foo"), "Zm9v");
    EXPECT_EQ(encodeBase64("\xff\xfe\xfd"), "//79");
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // n takes the values 0, 37, 74, 111, 148, 185 and 222, and then stops because 259 is past 256.
    // Since 37 leaves 1 when divided by 3, these lengths cover remainders 0, 1 and 2, so encodings
    // with no pad, two pads and one pad are all round-tripped.
    for (size_t n = 0; n <= all.size(); n += 37)
        EXPECT_EQ(decodeBase64(encodeBase64(all.substr(0, n))), all.substr(0, n));
}

}  // namespace
}  // namespace viv
