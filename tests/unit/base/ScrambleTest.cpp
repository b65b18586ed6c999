#include <gtest/gtest.h>

#include <string>

#include "base/Scramble.h"

namespace viv {
namespace {

struct ScrambleCase {
    std::string clear;
    std::string scrambled;
};

TEST(Scramble, KnownPairsRoundTrip) {
    const ScrambleCase cases[] = {
        {"", ""},
        {"abc", "616365"},
        {"aa", "6162"},        // the second character is raised by its index
        {"\xff\xff", "FF00"},  // wraps modulo 256
        {"pass word", "70627576247C75796C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scramblePassword(c.clear), c.scrambled) << c.clear;
        EXPECT_EQ(unscramblePassword(c.scrambled), c.clear) << c.scrambled;
    }
}

TEST(Scramble, LongPasswordsHaveNoLimit) {
    std::string longText(1000, 'x');
    for (size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('!' + i % 90);
    EXPECT_EQ(scramblePassword(longText).size(), 2000u);
    EXPECT_EQ(unscramblePassword(scramblePassword(longText)), longText);
}

TEST(Scramble, OddAndForeignDigitsFollowTheArithmetic) {
    // "6" alone: 16*6 + ('\0' - '0') = 48 -> '0'.
    EXPECT_EQ(unscramblePassword("6"), std::string("0"));
    // Lower-case digits are valued code-55: 'a' -> 42, so "6a" = 96+42 = 138.
    EXPECT_EQ(unscramblePassword("6a"), std::string("\x8a"));
    // "616" = 'a' then pair ("6", NUL) at k=1: 96-48-1 = 47 '/'.
    EXPECT_EQ(unscramblePassword("616"), std::string("a/"));
}

}  // namespace
}  // namespace viv
