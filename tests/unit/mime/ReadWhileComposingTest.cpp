// How a mail is read must not depend on whether a mail was composed before,
// nor on a mail being composed on another thread at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "MimeTestSetup.h"
#include "mail/mime/MimeBody.h"
#include "mail/mime/MimeMessage.h"
#include "testing/TempDir.h"

namespace viv::mime {
namespace {

// Reads differently with folding on (the folded To and X-Note), stores
// differently with a default charset (the raw 8-bit Subject and X-Note) and
// with folding (the long 7bit line, the long X-Note).
const std::string kMail =
    "From: =?euc-kr?B?yKux5rW/?= <hong@example.com>\r\n"
    "To: a@example.com,\r\n\tb@example.com\r\n"
    "Subject: \xea\xb0\x80\xea\xb0\x81 caf\xc3\xa9\r\n"
    "X-Note: one two three four five six seven eight nine ten eleven twelve thirteen\r\n"
    " fourteen \xea\xb0\x80\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
    "\r\n"
    "preamble\r\n"
    "--b\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n" +
    std::string(70, 'a') + " " + std::string(20, 'b') +
    "\r\n"
    "--b\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
    "\r\n"
    "AAEC/w==\r\n"
    "--b--\r\n";

void describe(const MimeBody& body, std::string& out) {
    for (const MimeField& f : body.fields())
        out += "field [" + f.name + "] [" + f.value + "] [" + f.charset + "] " +
               (f.valueInCharset ? "in charset" : "local") + "\n";
    out += "content [" + body.content() + "]\n";
    for (const auto& part : body.parts()) {
        out += "part {\n";
        describe(*part, out);
        out += "}\n";
    }
}

// The decoded tree of a mail read with `options`, and its stored form.
std::string readTree(const std::string& mail, const MimeOptions& options) {
    MimeBody body;
    body.load(mail, options);
    std::string out;
    describe(body, out);
    Result<std::string> stored = body.store(options);
    out += "stored [" + (stored ? *stored : "failed: " + stored.error().text) + "]\n";
    return out;
}

std::string readTree(const std::string& mail) {
    return readTree(mail, MimeOptions());
}

std::string compose() {
    MimeMessage m;
    m.setHeaders("\xed\x99\x8d <hong@example.com>", "a@example.com, b@example.org",
                 "\xea\xb0\x80 subject long enough to be folded somewhere past the seventy-fifth column");
    m.setField("Date", "Tue, 5 Mar 2002 14:07:09 +0900");
    m.setHtmlBody("hi");
    Result<std::string> wire = m.render();
    return wire ? *wire : "failed: " + wire.error().text;
}

TEST(ReadWhileComposing, TheMailIsReadTheSameBeforeAndAfterComposing) {
    SendingProcessSettings settings;
    const std::string before = readTree(kMail);
    ASSERT_NE(readTree(kMail, settings.options), before)
        << "the mail must read differently with the sending options, or this test proves nothing";
    ASSERT_NE(before.find("[a@example.com,\r\n\tb@example.com]"), std::string::npos) << before;

    TempDir dir;
    MimeMessage m;
    m.setHeaders("Hong <hong@example.com>", "a@example.com, b@example.org", "\xea\xb0\x80");
    m.setHtmlBody("hi");
    ASSERT_TRUE(m.render());
    ASSERT_TRUE(m.writeToFile(dir.file("out.eml")));

    EXPECT_EQ(readTree(kMail), before);
    EXPECT_EQ(readTree(kMail, settings.options), readTree(kMail, MimeMessage::sendingOptions()));
}

// One thread composes in a loop while two read the mail, one with the
// default options and one with the sending options. Each reader must see
// the tree it saw alone, and every composed mail must be the first one.
TEST(ReadWhileComposing, ReadersOnOtherThreadsAreNotAffected) {
    SendingProcessSettings settings;
    const std::string plainAlone = readTree(kMail);
    const std::string sendingAlone = readTree(kMail, settings.options);
    const std::string composedAlone = compose();
    ASSERT_NE(plainAlone, sendingAlone);

    constexpr int kRounds = 300;
    std::atomic<int> composed{0};
    std::atomic<int> readersDone{0};
    std::mutex mutex;
    std::string firstDifference;
    auto note = [&](const std::string& what, const std::string& got, const std::string& expected) {
        std::lock_guard<std::mutex> lock(mutex);
        if (firstDifference.empty())
            firstDifference = what + ":\n" + got + "\nexpected:\n" + expected;
    };

    std::thread composer([&] {
        while (readersDone.load() < 2) {
            std::string wire = compose();
            if (wire != composedAlone)
                note("composed", wire, composedAlone);
            composed.fetch_add(1);
        }
    });
    auto reader = [&](const MimeOptions& options, const std::string& alone, const char* what) {
        // Runs at least until the composer has made kRounds mails, so the
        // reads overlap the composing.
        for (int i = 0; i < kRounds || composed.load() < kRounds; ++i) {
            std::string tree = readTree(kMail, options);
            if (tree != alone)
                note(what, tree, alone);
        }
        readersDone.fetch_add(1);
    };
    std::thread plainReader(reader, MimeOptions(), std::cref(plainAlone), "read with the default options");
    std::thread sendingReader(reader, settings.options, std::cref(sendingAlone),
                              "read with the sending options");
    plainReader.join();
    sendingReader.join();
    composer.join();
    EXPECT_EQ(firstDifference, "");
    EXPECT_EQ(readTree(kMail), plainAlone);
}

}  // namespace
}  // namespace viv::mime
