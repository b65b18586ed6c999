/*
 * Tests the send-flow helpers. checkForm reports the first missing field, checking the receiver
 * before the subject and accepting an empty body. bodyWithSignature appends signature.txt only
 * when the flag is on and the file can be read. outboxParty and outboxDateText build the short
 * receiver and date texts for the outbox.
 */
#include <gtest/gtest.h>

#include "composer/SendFlow.h"
#include "testing/TempDir.h"

namespace viv::composer {
namespace {

TEST(SendFlow, ChecksInOrder) {
    // When every field is empty, only the receiver error is reported, because the receiver check
    // comes first.
    EXPECT_EQ(checkForm(ComposeForm{"", "", "", ""}), std::optional<std::string>(kNoReceiver));
    EXPECT_EQ(checkForm(ComposeForm{"a@b", "", "", ""}), std::optional<std::string>(kNoSubject));
    EXPECT_EQ(checkForm(ComposeForm{"a@b", "s", "", ""}), std::nullopt);
}

TEST(SendFlow, SignatureOnlyWhenOnAndReadable) {
    TempDir dir;
    EXPECT_EQ(bodyWithSignature("body", true, dir.path()), "body") << "no signature file";
    dir.write("signature.txt", "sig");
    EXPECT_EQ(bodyWithSignature("body", false, dir.path()), "body");
    // The signature follows the body after one blank line, using CRLF line ends: "body" +
    // "\r\n\r\n" + "sig".
    EXPECT_EQ(bodyWithSignature("body", true, dir.path()), "body\r\n\r\nsig");
}

TEST(SendFlow, OutboxTexts) {
    const std::pair<std::string, std::string> parties[] = {
        {"\"Bob B\" <b@x>", "Bob B <b@x>"},
        {"b@x, \"C\" <c@x>", "b@x, \"C\" <c@x>"},
        {"\"unclosed <b@x>", "unclosed <b@x>"},
        {std::string(150, 'p'), std::string(99, 'p')},
    };
    // A single quoted display name loses its quotes, a list of addresses stays unchanged, and an
    // unclosed quote is dropped. A 150-character text is cut to 99 characters.
    for (const auto& [to, want] : parties) EXPECT_EQ(outboxParty(to), want) << to;
    std::string date = outboxDateText(0);
    // The test time of 0 must give at most 19 characters, a dash as the third character, and an AM
    // or PM marker.
    EXPECT_LE(date.size(), 19u);
    EXPECT_EQ(date.substr(2, 1), "-");
    EXPECT_TRUE(date.find("AM") != std::string::npos || date.find("PM") != std::string::npos) << date;
}

}  // namespace
}  // namespace viv::composer
