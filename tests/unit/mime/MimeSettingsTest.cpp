/*
 * Checks the process-wide MimeSettings singleton. Coders are looked up by encoding name with case
 * ignored, and unknown names copy content. An empty name and 8bit behave like 7bit, which folds
 * long lines only while auto folding is on. Because instance() returns shared state, each setting
 * is set before it is used, and the registration and folding are undone at the end. The load test
 * stores a multipart mail and loads the result again without passing options, expecting the same
 * charsets and decoded parts.
 */
#include <gtest/gtest.h>

#include <string>

#include "MimeTestSetup.h"
#include "mail/mime/Base64Coder.h"
#include "mail/mime/MimeBody.h"
#include "mail/mime/MimeSettings.h"

namespace viv::mime {
namespace {

// Each call goes through the singleton, so the result depends on the folding and registrations in
// effect at that moment.
std::string encodedBy(std::string_view encoding, std::string_view content) {
    std::string out;
    MimeSettings::instance().transferCoder(encoding)->encode(content, out);
    return out;
}

TEST(MimeSettings, TransferCoderRegistry) {
    MimeSettings& s = MimeSettings::instance();
    const std::string longLine = std::string(70, 'a') + " " + std::string(10, 'b');
    // Folding is set explicitly, not assumed, because the singleton's state outlives each test.
    s.setAutoFolding(false);
    EXPECT_EQ(encodedBy("7bit", longLine), longLine) << "without folding 7bit is copied";
    EXPECT_EQ(encodedBy("BASE64", "a"), "YQ==\r\n") << "names match without case";
    EXPECT_EQ(encodedBy("x-unknown", "=\xff"), "=\xff") << "unknown encodings are copied";
    s.setAutoFolding(true);
    // The fold comes before the blank, which starts the continuation line, giving 70 a's, CRLF, a
    // blank and 10 b's.
    EXPECT_EQ(encodedBy("", longLine), std::string(70, 'a') + "\r\n " + std::string(10, 'b'))
        << "an absent encoding counts as 7bit, folded once folding is on";
    EXPECT_EQ(encodedBy("8bit", longLine), encodedBy("7bit", longLine));

    s.registerTransferCoder("x-custom", &Base64Coder::create);
    EXPECT_EQ(encodedBy("X-Custom", "a"), "YQ==\r\n");
    // Registering nullptr removes the entry, so x-custom falls back to copying.
    s.registerTransferCoder("x-custom", nullptr);
    EXPECT_EQ(encodedBy("x-custom", "a"), "a") << "a null factory only removes";
    // This leaves folding off, the same state the test set at its start.
    s.setAutoFolding(false);
}

TEST(MimeLoad, StoringALoadedMessageKeepsItsText) {
    SendingProcessSettings settings;
    const std::string mail =
        "Subject: =?utf-8?B?7ZWc6riA?= and text\r\n"
        "From: =?euc-kr?B?yKux5rW/?= <hong@example.com>\r\n"
        "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
        "--m\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\ncaf=C3=A9 "
        "=\r\nok\r\n"
        "--m\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n"
        "AAEC/w==\r\n--m--\r\n";
    MimeBody first;
    // Unlike the options-based version of this test, load and store get no options argument here.
    first.load(mail);
    Result<std::string> stored = first.store();
    ASSERT_TRUE(stored.ok());
    MimeBody second;
    second.load(*stored);
    EXPECT_EQ(second.fieldValue("Subject"), first.fieldValue("Subject"));
    EXPECT_EQ(second.findField("Subject")->charset, "utf-8");
    EXPECT_EQ(second.fieldValue("From"), first.fieldValue("From"));
    EXPECT_EQ(second.findField("From")->charset, "euc-kr");
    ASSERT_EQ(second.parts().size(), 2u);
    EXPECT_EQ(second.parts()[0]->content(), "caf\xc3\xa9 ok");
    EXPECT_EQ(second.parts()[1]->content(), std::string("\x00\x01\x02\xff", 4));
}

}  // namespace
}  // namespace viv::mime
