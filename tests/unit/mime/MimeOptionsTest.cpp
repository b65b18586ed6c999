/*
 * Checks that MimeOptions maps a transfer-encoding name to a coder and a header field name to a
 * field coder, with each table held by one options object. encodedBy looks a coder up through the
 * options and encodes into a fresh string, so each assertion compares the coder's whole output.
 * Lookup ignores case and surrounding blanks, and unknown names copy the content. An empty name
 * and 8bit act like 7bit. Registrations stay with the object they were made on. A last test loads
 * a multipart mail, stores it and loads it again, expecting the charsets and decoded parts to
 * survive.
 */
#include <gtest/gtest.h>

#include <string>

#include "MimeTestSetup.h"
#include "mail/mime/AddressFieldCoder.h"
#include "mail/mime/Base64Coder.h"
#include "mail/mime/MimeBody.h"
#include "mail/mime/MimeOptions.h"

namespace viv::mime {
namespace {

// transferCoder must yield a coder for any name, unknown ones included, because its result is used
// directly; out starts empty, so the return value is exactly what encode wrote.
std::string encodedBy(const MimeOptions& options, std::string_view encoding, std::string_view content) {
    std::string out;
    options.transferCoder(encoding)->encode(content, out);
    return out;
}

TEST(MimeOptions, TransferCoderTable) {
    // 70 letters, a blank and 10 more make 81 characters, past column 75, so a folding coder must
    // break at the blank while a copying coder leaves the line whole.
    const std::string longLine = std::string(70, 'a') + " " + std::string(10, 'b');
    MimeOptions plain;
    EXPECT_EQ(encodedBy(plain, "7bit", longLine), longLine) << "without folding 7bit is copied";
    EXPECT_EQ(encodedBy(plain, "BASE64", "a"), "YQ==\r\n") << "names match without case";
    EXPECT_EQ(encodedBy(plain, " base64\t", "a"), "YQ==\r\n") << "the encoding is trimmed";
    // Quoted-printable would escape both the '=' and the 0xff byte, so unchanged output shows no
    // coder transformed them.
    EXPECT_EQ(encodedBy(plain, "x-unknown", "=\xff"), "=\xff") << "unknown encodings are copied";

    MimeOptions folding;
    folding.autoFolding = true;
    // The fold goes before the blank, which then opens the continuation line: 70 a's, CRLF, then a
    // blank and 10 b's.
    EXPECT_EQ(encodedBy(folding, "", longLine), std::string(70, 'a') + "\r\n " + std::string(10, 'b'))
        << "an absent encoding counts as 7bit, folded when folding is on";
    // 8bit follows the same folding choice as 7bit: folded while folding is on and copied while it
    // is off.
    EXPECT_EQ(encodedBy(folding, "8bit", longLine), encodedBy(folding, "7bit", longLine));
    EXPECT_EQ(encodedBy(plain, "8bit", longLine), longLine);

    MimeOptions custom;
    // The factory is registered on this object only; plain and a fresh MimeOptions must not see
    // it.
    custom.setTransferCoder("x-custom", &Base64Coder::create);
    EXPECT_EQ(encodedBy(custom, "X-Custom", "a"), "YQ==\r\n");
    EXPECT_EQ(encodedBy(plain, "x-custom", "a"), "a") << "other options keep the shared table";
    EXPECT_EQ(encodedBy(MimeOptions(), "x-custom", "a"), "a") << "the standard table is unchanged";
    // The copy starts with custom's table, so removing x-custom from it shows that the two tables
    // are independent.
    MimeOptions copy = custom;
    copy.setTransferCoder("x-custom", nullptr);
    EXPECT_EQ(encodedBy(copy, "x-custom", "a"), "a") << "a null factory only removes";
    EXPECT_EQ(encodedBy(custom, "x-custom", "a"), "YQ==\r\n") << "the copy it was made from keeps it";
}

TEST(MimeOptions, FieldCoderTable) {
    MimeHeader h;
    h.setField("X-List", "a@example.com, b@example.org");
    MimeOptions folding;
    folding.autoFolding = true;
    MimeOptions addresses = folding;
    addresses.setFieldCoder("x-list", &AddressFieldCoder::create);
    std::string asAddresses;
    h.storeHeader(asAddresses, addresses);
    // With the address coder on X-List, the line is folded after the comma and the second address
    // is indented by a tab; storeHeader ends the header with a blank line.
    EXPECT_EQ(asAddresses, "X-List: a@example.com,\r\n\tb@example.org\r\n\r\n");
    std::string asPlain;
    h.storeHeader(asPlain, folding);
    EXPECT_EQ(asPlain, "X-List: a@example.com, b@example.org\r\n\r\n")
        << "other options keep the standard table";
}

// A round trip: the second load reads the first store's output, so any charset or transfer
// decoding that store loses shows up as a mismatch.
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
    first.load(mail, settings.options);
    Result<std::string> stored = first.store(settings.options);
    ASSERT_TRUE(stored.ok());
    MimeBody second;
    second.load(*stored, settings.options);
    EXPECT_EQ(second.fieldValue("Subject"), first.fieldValue("Subject"));
    EXPECT_EQ(second.findField("Subject")->charset, "utf-8");
    EXPECT_EQ(second.fieldValue("From"), first.fieldValue("From"));
    EXPECT_EQ(second.findField("From")->charset, "euc-kr");
    ASSERT_EQ(second.parts().size(), 2u);
    // The soft break "=\r\n" joins the two lines, and =C3=A9 becomes the two bytes C3 A9.
    EXPECT_EQ(second.parts()[0]->content(), "caf\xc3\xa9 ok");
    // The explicit length 4 keeps the leading zero byte, which the C-string constructor would stop
    // at.
    EXPECT_EQ(second.parts()[1]->content(), std::string("\x00\x01\x02\xff", 4));
}

}  // namespace
}  // namespace viv::mime
