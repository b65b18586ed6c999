/*
 * Checks two things. First, parseRecipients turns a header-style list into name and address pairs
 * and replaces whatever the list held before. Second, isSendableAddress refuses addresses carrying
 * characters that could end or extend an SMTP command line.
 */
#include <gtest/gtest.h>

#include "proto/smtp/MailRecipient.h"

namespace viv::smtp {
namespace {

TEST(ParseRecipients, NamesAndAddresses) {
    // The cases show several rules. A comma or semicolon inside quotes, or before the angle
    // bracket, stays part of the name. Text with no address yields nothing. Empty entries between
    // commas are skipped. "<@>" still gives "@".
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"a@example.com", {{"", "a@example.com"}}},
        {"\"Kim, Minsu\" <kim@example.com>", {{"Kim, Minsu", "kim@example.com"}}},
        {"Kim; Minsu <kim@example.com>, lee@example.com",
         {{"Kim; Minsu", "kim@example.com"}, {"", "lee@example.com"}}},
        {"Hong Gildong <hong@example.com>;  <x@example.org> ",
         {{"Hong Gildong", "hong@example.com"}, {"", "x@example.org"}}},
        {"no address here", {}},
        {"a@example.com,,", {{"", "a@example.com"}}},
        {"", {}},
        {"<@>", {{"", "@"}}},
    };
    for (const auto& c : cases) {
        // The list starts with a stale entry, so the size check proves parseRecipients replaces
        // the list rather than appending to it.
        RecipientList list{{"stale", "stale@example.com"}};
        int n = parseRecipients(c.text, list);
        // The returned count must match both the expected pairs and the list's own size.
        ASSERT_EQ(static_cast<size_t>(n), c.expected.size()) << c.text;
        ASSERT_EQ(list.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].name, c.expected[i].first) << c.text;
            EXPECT_EQ(list[i].address, c.expected[i].second) << c.text;
        }
    }
}

TEST(IsSendableAddress, RefusesWhatCouldBreakACommand) {
    EXPECT_TRUE(isSendableAddress("a.b+c@example.com"));
    // Refused here: an empty address, a blank, CR LF followed by a second command, a stray '<', a
    // DEL byte, and a tab.
    for (const char* bad : {"", "a b@example.com", "a@example.com>\r\nRCPT TO:<x@y>", "<a@example.com",
                            "a@example.com\x7f", "tab\t@x"})
        EXPECT_FALSE(isSendableAddress(bad)) << bad;
}

}  // namespace
}  // namespace viv::smtp
