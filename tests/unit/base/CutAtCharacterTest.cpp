#include <gtest/gtest.h>

#include <string>

#include "base/Strings.h"

namespace viv {
namespace {

TEST(CutAtCharacter, NeverEndsInsideACharacter) {
    // "aé€😀" is 1 + 2 + 3 + 4 bytes.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    struct Case {
        size_t limit;
        std::string expected;
    } cases[] = {
        {0, ""},
        {1, "a"},
        {2, "a"},                      // inside é
        {3, "a\xC3\xA9"},              // after é
        {5, "a\xC3\xA9"},              // inside €
        {6, "a\xC3\xA9\xE2\x82\xAC"},  // after €
        {9, "a\xC3\xA9\xE2\x82\xAC"},  // inside the last one
        {10, text},                    // the whole text
        {99, text},
    };
    for (const Case& c : cases) EXPECT_EQ(cutAtCharacter(text, c.limit), c.expected) << c.limit;
}

TEST(CutAtCharacter, TextThatIsNotUtf8IsCutAtTheLimit) {
    const std::string latin1 = "caf\xE9 au lait";  // é as one byte
    EXPECT_EQ(cutAtCharacter(latin1, 4), "caf\xE9");
    const std::string stray = std::string("ab") + "\x80\x80\x80\x80\x80";  // continuation bytes only
    EXPECT_EQ(cutAtCharacter(stray, 5), stray.substr(0, 5));
}

}  // namespace
}  // namespace viv
