// skyquill --send through a real SMTP server on loopback, with the Outbox
// record read straight from the file layout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "SkyquillProcess.h"
#include "base/Base64.h"
#include "base/Scramble.h"
#include "platform/Files.h"
#include "testing/SmtpServer.h"
#include "testing/TempDir.h"

namespace viv {
namespace {

// One Outbox entry as decoded from the index: the three text fields, the attach, status and
// deleted flag bytes widened to int, and the message bytes cut from the data file.
struct OutboxRecord {
    std::string date, party, subject;
    int attach, status, deleted;
    std::string data;
};

// Reads the Outbox index (houtbox.hdx) and data file (houtbox.hdb). The index starts with a
// 16-byte header: a native-endian int32 record count, then the 12-byte tag "MailboxFile\0".
// Records of 240 bytes follow from byte 16. Each record gives an offset and size into the data
// file. For example, a 496-byte index holds at most two whole records, since 16 + 2 * 240 = 496.
std::vector<OutboxRecord> outbox(const TempDir& home) {
    std::string index = home.read("houtbox.hdx");
    std::string data = home.read("houtbox.hdb");
    std::vector<OutboxRecord> out;
    // An index shorter than the header, or one without the tag, yields no records rather than an
    // error.
    if (index.size() < 16 || index.compare(4, 12, std::string("MailboxFile\0", 12)) != 0)
        return out;
    int32_t count;
    std::memcpy(&count, index.data(), 4);
    // The size check stops the loop at the first record that does not fit whole, so a count larger
    // than the file holds is cut short.
    for (int32_t i = 0; i < count && 16 + (i + 1) * 240 <= static_cast<int>(index.size()); ++i) {
        const char* r = index.data() + 16 + i * 240;
        int32_t offset, size;
        // Bytes 228 and 232 of a record hold the offset and length of its message in the data
        // file.
        std::memcpy(&offset, r + 228, 4);
        std::memcpy(&size, r + 232, 4);
        // Date (20 bytes at 4), party (100 at 24) and subject (100 at 124) are fixed-width fields;
        // strnlen stops at the first NUL or at the field width, so an unterminated field never
        // runs into the next one.
        OutboxRecord o{std::string(r + 4, ::strnlen(r + 4, 20)),
                       std::string(r + 24, ::strnlen(r + 24, 100)),
                       std::string(r + 124, ::strnlen(r + 124, 100)),
                       r[224],
                       r[238],
                       r[236],
                       data.substr(static_cast<size_t>(offset), static_cast<size_t>(size))};
        out.push_back(o);
    }
    return out;
}

// Each test gets its own SMTP server and two temporary folders. home is the program folder handed
// to skyquill through VIVORIZUD_HOME. work holds stdin, stdout, stderr and the runtime folder rt.
class SkyquillSend : public ::testing::Test {
  protected:
    void SetUp() override {
        // A server that failed to start ends the test here, before anything is run against it.
        ASSERT_TRUE(server.ok()) << server.error();
        ::mkdir(work.file("rt").c_str(), 0700);
        // SSL_CERT_FILE points the child at the test server's CA, so the server's certificate
        // passes verification over TLS.
        env = {"VIVORIZUD_HOME=" + home.path(), "XDG_RUNTIME_DIR=" + work.file("rt"),
               "SSL_CERT_FILE=" + server.caFile()};
    }
    // Writes a complete skyquill.ini with host, port, name and address, then appends extra. A port
    // of 0 selects the server's plain port.
    void settings(const std::string& extra, int port = 0) {
        home.write("skyquill.ini",
                   "[SETTING]\nSMTP=127.0.0.1\nPORT=" + std::to_string(port ? port : server.plainPort()) +
                       "\nNAME=Sender Name\nEMAIL=sender@example.org\n" + extra);
    }
    // Each call rewrites stdin.txt, even with empty text, and truncates out.txt and err.txt, so
    // out() and err() show only the latest run.
    test::ProcessRun send(const std::vector<std::string>& options, const std::string& stdinText = "") {
        std::vector<std::string> args = {"--send"};
        args.insert(args.end(), options.begin(), options.end());
        std::string in = work.write("stdin.txt", stdinText);
        return test::runSkyquill(args, env, in, work.file("out.txt"), work.file("err.txt"));
    }
    std::string out() const { return work.read("out.txt"); }
    std::string err() const { return work.read("err.txt"); }

    testing::SmtpServer server;
    TempDir home;
    TempDir work;
    std::vector<std::string> env;
};

TEST_F(SkyquillSend, LoginSendStoresInOutbox) {
    // An older settings file with the plain password.
    settings("USELOGIN=1\nLOGINNAME=tester\nPASSWORD=secret\n");
    // The lone "." line would end the SMTP DATA phase unless the sender escapes it.
    std::string body = work.write("body.txt", "Dear Bob,\n.\nA line that was a lone dot.\n");
    std::string attachment = work.write("notes.txt", "attached text\n");
    // One --to value carries a quoted display name and a bare address; the server must see both
    // bare addresses as separate RCPT TO commands.
    auto run = send({"--to", "\"Bob B\" <bob@example.org>, carol@example.org", "--subject", "Greetings",
                     "--body-file", body, "--attach", attachment});
    ASSERT_EQ(run.exitCode, 0) << err();
    EXPECT_EQ(out(), "Mail transfer success.\n");
    EXPECT_EQ(err(), "");

    auto stored = server.waitForMessage(1);
    ASSERT_TRUE(stored) << server.log();
    EXPECT_EQ(stored->login, "tester");
    EXPECT_EQ(stored->mailFrom, "sender@example.org");
    EXPECT_EQ(stored->rcptTos, (std::vector<std::string>{"bob@example.org", "carol@example.org"}));
    EXPECT_NE(stored->data.find("Subject: Greetings"), std::string::npos);
    EXPECT_NE(stored->data.find("notes.txt"), std::string::npos);

    auto records = outbox(home);
    ASSERT_EQ(records.size(), 1u);
    // The stored party keeps the display name but drops its quotes.
    EXPECT_EQ(records[0].party, "Bob B <bob@example.org>, carol@example.org");
    EXPECT_EQ(records[0].subject, "Greetings");
    EXPECT_EQ(records[0].attach, 1);
    EXPECT_EQ(records[0].status, 0);
    EXPECT_EQ(records[0].deleted, 0);
    // The date must fit the 20-byte field with room left over, hence at most 19 characters.
    EXPECT_LE(records[0].date.size(), 19u);
    EXPECT_EQ(records[0].data, stored->data) << "the Outbox keeps the message as sent";

    // After the run, the plain PASSWORD entry has been emptied and its scrambled form written as
    // PASSWD.
    std::string ini = home.read("skyquill.ini");
    EXPECT_NE(ini.find("PASSWD=" + scramblePassword("secret")), std::string::npos);
    EXPECT_NE(ini.find("PASSWORD=\n"), std::string::npos);
}

TEST_F(SkyquillSend, TlsPortWithBodyFromStandardInputAndSaveMailOff) {
    // USESSL=1 on the TLS port sends over TLS. The body comes from stdin because no --body-file is
    // given. SaveMail=0 must leave no Outbox index at all. With no USELOGIN, the server records an
    // empty login.
    settings("USESSL=1\nSaveMail=0\n", server.tlsPort());
    auto run = send({"--to", "dave@example.org", "--subject", "Over TLS"}, "typed on stdin\n");
    ASSERT_EQ(run.exitCode, 0) << err();
    auto stored = server.waitForMessage(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->login, "");
    EXPECT_FALSE(fileExists(home.file("houtbox.hdx")));
}

// An attachment larger than the builder's and the sender's buffers: the
// server gets it whole and the Outbox keeps the very bytes that were sent.
TEST_F(SkyquillSend, LargeAttachmentArrivesWholeAndOutboxKeepsTheSentBytes) {
    settings("");
    // (3 << 20) + 5 = 3145733 bytes, just over 3 MiB. The fill uses the top byte of a linear
    // congruential generator seeded with 7, so the content is fixed from run to run yet has no
    // long repeats.
    std::string data((size_t{3} << 20) + 5, '\0');
    uint32_t x = 7;
    for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    std::string attachment = work.write("big.bin", data);
    auto run = send({"--to", "f@example.org", "--subject", "Big", "--attach", attachment}, "see attached\n");
    ASSERT_EQ(run.exitCode, 0) << err();
    EXPECT_EQ(out(), "Mail transfer success.\n");
    auto stored = server.waitForMessage(1);
    ASSERT_TRUE(stored) << server.log();
    // The attachment part is found by its name parameter. The next blank line after it starts the
    // Base64 body, which ends at the CRLF before the closing boundary "--".
    size_t start = stored->data.find("name=\"big.bin\"\r\n\r\n");
    ASSERT_NE(start, std::string::npos);
    start = stored->data.find("\r\n\r\n", start) + 4;
    size_t end = stored->data.find("\r\n--", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(decodeBase64(std::string_view(stored->data).substr(start, end - start)) == data);
    auto records = outbox(home);
    ASSERT_EQ(records.size(), 1u);
    // Comparing the whole message shows the Outbox keeps the bytes as sent, not a rebuilt copy.
    EXPECT_TRUE(records[0].data == stored->data) << "the Outbox keeps the message as sent";
}

TEST_F(SkyquillSend, SignatureIsAppended) {
    // With SIGNATURE=1, the text of signature.txt in the program folder must appear in the sent
    // message.
    settings("SIGNATURE=1\n");
    home.write("signature.txt", "-- \nSignedUniqueText");
    ASSERT_EQ(send({"--to", "e@example.org", "--subject", "Signed"}, "Body").exitCode, 0) << err();
    auto stored = server.waitForMessage(1);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->data.find("SignedUniqueText"), std::string::npos);
}

// Each failure: what the run prints and that nothing reached the server or the Outbox.
TEST_F(SkyquillSend, Failures) {
    // ini is written as the whole file when it starts with [SETTING], and otherwise passed as the
    // extra lines for settings(). message is the expected start of stderr.
    struct Case {
        const char* name;
        std::string ini;
        std::vector<std::string> options;
        std::string message;
    };
    // The server in this block is destroyed at its end, leaving a port that is expected to refuse
    // connections.
    int closedPort = 0;
    {
        testing::SmtpServer gone;
        closedPort = gone.plainPort();
    }
    const Case cases[] = {
        {"no_server", "[SETTING]\nSMTP=\n", {"--to", "a@b", "--subject", "s"}, "No SMTP server is set"},
        {"no_receiver", "", {"--to", "", "--subject", "s"}, "The receiver is not specified.\n"},
        {"no_subject", "", {"--to", "a@b", "--subject", ""}, "Please enter subject.\n"},
        {"bad_login",
         "USELOGIN=1\nLOGINNAME=tester\nPASSWD=" + scramblePassword("wrong") + "\n",
         {"--to", "a@b", "--subject", "s"},
         "Failed to authenticate.\nError: "},
        {"missing_attachment",
         "",
         {"--to", "a@b", "--subject", "s", "--attach", "/no/such/file"},
         "Could not set up the message. (/no/such/file"},
        {"closed_port",
         "[SETTING]\nSMTP=127.0.0.1\nPORT=" + std::to_string(closedPort) + "\n",
         {"--to", "a@b", "--subject", "s"},
         "Could not connect to server!\nError: connection refused (127.0.0.1:" + std::to_string(closedPort) +
             ")\n"},
        {"unsendable_recipient",
         "",
         {"--to", "x\"@y>z", "--subject", "s"},
         "Failed to send!\nServer responce: "},
    };
    // The cases run in order against the same home folder; each one rewrites skyquill.ini before
    // its run.
    for (const auto& c : cases) {
        // rfind with position 0 is a starts-with test.
        if (c.ini.rfind("[SETTING]", 0) == 0)
            home.write("skyquill.ini", c.ini);
        else
            settings(c.ini);
        auto run = send(c.options, "body");
        EXPECT_EQ(run.exitCode, 1) << c.name;
        // Only a prefix is compared, since the details after it vary. If stderr is shorter than
        // the prefix, the substring is shorter too and the check fails.
        EXPECT_EQ(err().substr(0, c.message.size()), c.message) << c.name << ": " << err();
        EXPECT_EQ(out(), "") << c.name;
    }
    // Checked once after the loop: no case may have stored a message or created the Outbox.
    EXPECT_EQ(server.storedCount(), 0);
    EXPECT_FALSE(fileExists(home.file("houtbox.hdx")));
}

}  // namespace
}  // namespace viv
