// Sends built messages through a real SMTP server on 127.0.0.1 and compares
// what it stored with the file that was built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/Codepage.h"
#include "composer/SendFlow.h"
#include "mail/mime/DisplayText.h"
#include "mail/mime/MimeMessage.h"
#include "net/SslClientContext.h"
#include "proto/smtp/SmtpClient.h"
#include "support/StatusCheck.h"
#include "testing/SmtpServer.h"
#include "testing/TempDir.h"

namespace viv::smtp {
namespace {

// One SMTP server is shared by the whole suite, while each test gets its own TempDir. Tests must
// therefore count stored messages relative to what was stored before.
class SmtpSendTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The local charset is set first, because the From address and subjects below are given as
        // UTF-8 bytes.
        setLocalCharset("UTF-8");
        server_ = new viv::testing::SmtpServer();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_->ok()) << server_->error();
        // The server's CA is restored before every test, since UntrustedCertificateNeedsAcceptCert
        // swaps in a different one.
        trustStore(server_->caFile());
    }

    // setenv overwrites any earlier value. freeSsl follows so that an SSL client context built
    // under the previous trust store is not reused.
    static void trustStore(const std::string& caFile) {
        setenv("SSL_CERT_FILE", caFile.c_str(), 1);
        net::SslClientContext::freeSsl();
    }

    // A message with a binary, a text and an empty attachment, written to a file.
    std::string buildMessage(const std::string& subject) {
        // binary_ is rebuilt on each call so the parse-back test compares against the bytes of the
        // latest file. The values (i * 131) ^ (i >> 7) cut to char cover every byte value across
        // 70000 bytes.
        binary_.clear();
        for (int i = 0; i < 70000; ++i) binary_.push_back(static_cast<char>((i * 131) ^ (i >> 7)));
        std::string bin = dir_.write("photo.jpg", binary_);
        // Lines starting with dots, and a CRLF ending, check that an attachment's dot lines
        // survive the trip.
        std::string txt = dir_.write("notes.txt", ".\r\n.x\r\nend\r\n");
        std::string empty = dir_.write("empty.dat", "");
        mime::MimeMessage m;
        m.setHeaders("\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99 <me@example.com>",
                     "a@example.com, Kim <b@example.org>", subject);
        m.setHtmlBody("first line\r\n.\r\n.x\r\nName <a@b> & co");
        // The list mixes "; " and ", " as separators and includes a zero-length file.
        Status attached = m.attachFiles(bin + "; " + txt + ", " + empty);
        EXPECT_TRUE(attached.ok()) << (attached.ok() ? "" : attached.error().text);
        // built_ gives each message in a test its own file, e.g. message1.eml, then message2.eml.
        std::string path = dir_.file("message" + std::to_string(++built_) + ".eml");
        Status written = m.writeToFile(path);
        EXPECT_TRUE(written.ok());
        return path;
    }

    // Where a connect with its login ends: connected, Connect failed ("could
    // not connect"), or login failed ("failed to authenticate").
    enum class Outcome { Connected, ConnectFailed, LoginFailed };

    // Connects (and logs in with kAuthLogin); `failure` receives the failed
    // step's Status.
    static std::unique_ptr<SmtpClient> connected(int port, bool tls, int method, const std::string& password,
                                                 Outcome expected, bool acceptUntrusted = false,
                                                 Status* failure = nullptr) {
        auto c = std::make_unique<SmtpClient>();
        c->setTimeoutMs(10000);  // a local server answers at once; fail fast if it does not
        Status connectedStatus = c->Connect("127.0.0.1", method, port, tls, acceptUntrusted);
        Status loggedIn;
        // Login is tried only after a successful connect, and only for kAuthLogin; otherwise
        // loggedIn stays default-constructed.
        if (connectedStatus && method == kAuthLogin)
            loggedIn = c->login(server_->user(), password);
        // The first failing step decides the outcome. A failed connect is ConnectFailed even
        // though login was never tried.
        Outcome outcome = !connectedStatus ? Outcome::ConnectFailed
                          : !loggedIn      ? Outcome::LoginFailed
                                           : Outcome::Connected;
        EXPECT_EQ(outcome, expected) << test::why(connectedStatus) << test::why(loggedIn);
        if (failure)
            *failure = connectedStatus ? loggedIn : connectedStatus;
        return c;
    }

    void sendAndCompare(SmtpClient& c, const std::string& path, const std::string& login) {
        // The count taken before the send makes waitForMessage wait for this send's message, not
        // one already stored by an earlier test or send.
        int before = server_->storedCount();
        RecipientList to;
        ASSERT_EQ(parseRecipients("a@example.com, Kim <b@example.org>", to), 2);
        ASSERT_TRUE(test::succeeded(c.SendMessage(path, to, {"", "me@example.com"})));
        auto stored = server_->waitForMessage(before + 1);
        ASSERT_TRUE(stored.has_value()) << server_->log();
        // The relative name for dir_.read is found by stripping dir_'s path and the following
        // slash from path.
        EXPECT_EQ(stored->data, dir_.read(path.substr(dir_.path().size() + 1)));
        EXPECT_EQ(stored->mailFrom, "me@example.com");
        EXPECT_EQ(stored->rcptTos, (std::vector<std::string>{"a@example.com", "b@example.org"}));
        EXPECT_EQ(stored->login, login);
        // Kept for StoredMessageLoadsBackIntoTheSameParts, which parses what the server stored.
        lastStored_ = stored->data;
    }

    static viv::testing::SmtpServer* server_;
    TempDir dir_;
    std::string binary_;
    std::string lastStored_;
    int built_ = 0;
};

viv::testing::SmtpServer* SmtpSendTest::server_ = nullptr;

TEST_F(SmtpSendTest, PlainSendArrivesByteForByte) {
    std::string path = buildMessage("plain");
    auto c = connected(server_->plainPort(), false, kAuthNone, "", Outcome::Connected);
    sendAndCompare(*c, path, "");
}

TEST_F(SmtpSendTest, TlsSendArrivesByteForByte) {
    std::string path = buildMessage("over TLS");
    auto c = connected(server_->tlsPort(), true, kAuthNone, "", Outcome::Connected);
    sendAndCompare(*c, path, "");
}

TEST_F(SmtpSendTest, AuthLoginOnPlainAndTlsPorts) {
    std::string path = buildMessage("with login");
    auto plain = connected(server_->plainPort(), false, kAuthLogin, server_->password(), Outcome::Connected);
    sendAndCompare(*plain, path, server_->user());
    // The same file goes out a second time over TLS; sendAndCompare's before-count ties the check
    // to this second stored copy.
    auto tls = connected(server_->tlsPort(), true, kAuthLogin, server_->password(), Outcome::Connected);
    sendAndCompare(*tls, path, server_->user());
}

TEST_F(SmtpSendTest, WrongPasswordIsAnAuthenticationFailure) {
    Status failure;
    auto c =
        connected(server_->plainPort(), false, kAuthLogin, "wrong", Outcome::LoginFailed, false, &failure);
    // After a refused login, the client is no longer connected, yet it still reports the server's
    // 535 reply.
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(c->responseCode(), 535);
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error().kind, ErrorKind::Refused);
    EXPECT_EQ(failure.error().text, c->lastResponse());
}

TEST_F(SmtpSendTest, UntrustedCertificateNeedsAcceptCert) {
    // A fresh CA made in dir_ replaces the server's CA in the trust store, so the server's
    // certificate fails verification until acceptUntrusted is passed.
    viv::testing::TestCertificates otherCa(dir_.path());
    trustStore(otherCa.caFile());
    Status failure;
    auto refused =
        connected(server_->tlsPort(), true, kAuthNone, "", Outcome::ConnectFailed, false, &failure);
    ASSERT_FALSE(failure);
    EXPECT_NE(failure.error().text.find("certificate"), std::string::npos) << failure.error().text;
    EXPECT_EQ(failure.error().kind, ErrorKind::Transport);
    std::string path = buildMessage("accepted");
    auto accepted = connected(server_->tlsPort(), true, kAuthNone, "", Outcome::Connected, true);
    sendAndCompare(*accepted, path, "");
}

TEST_F(SmtpSendTest, DotLinesArriveIntact) {
    // A file written by hand, not built: the lines ".", ".x" and "..y" must arrive exactly as
    // written, so any dot escaping must be undone on the server side.
    std::string path = dir_.write("dots.eml", "Subject: dots\r\n\r\n.\r\n.x\r\n..y\r\nlast\r\n");
    auto c = connected(server_->plainPort(), false, kAuthNone, "", Outcome::Connected);
    sendAndCompare(*c, path, "");
}

TEST_F(SmtpSendTest, StoredMessageLoadsBackIntoTheSameParts) {
    std::string subject;
    // The subject is 30 copies of the same three-byte sequence, 90 bytes in all.
    for (int i = 0; i < 30; ++i) subject += "\xea\xb0\x80";
    std::string path = buildMessage(subject);
    auto c = connected(server_->plainPort(), false, kAuthNone, "", Outcome::Connected);
    sendAndCompare(*c, path, "");

    mime::MimeBody loaded;
    loaded.load(lastStored_);
    EXPECT_EQ(mime::DisplayHeader(loaded, "Subject"), subject);
    EXPECT_EQ(mime::DisplayHeader(loaded, "From"), "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99 <me@example.com>");
    // The parts come in order: the HTML body, then the attachments in the order they were listed.
    ASSERT_EQ(loaded.parts().size(), 4u);
    // The plain body comes back wrapped in html and pre tags, with <, > and & escaped.
    EXPECT_EQ(
        loaded.parts()[0]->content(),
        "<html>\r\n<pre>\r\nfirst line\r\n.\r\n.x\r\nName &lt;a@b&gt; &amp; co\r\n</pre>\r\n</html>\r\n");
    EXPECT_EQ(loaded.parts()[1]->content(), binary_);
    EXPECT_EQ(loaded.parts()[1]->getParameter("Content-Type", "name"), "photo.jpg");
    EXPECT_EQ(loaded.parts()[2]->content(), ".\r\n.x\r\nend\r\n");
    EXPECT_EQ(loaded.parts()[3]->content(), "");
}

}  // namespace
}  // namespace viv::smtp

namespace viv::smtp {
namespace {

// The compose window's status line follows the send: preparing, connecting,
// sending, and a send that cannot connect never says it is sending.
TEST_F(SmtpSendTest, SendReportsItsStagesInOrder) {
    composer::ComposeForm form;
    form.to = "a@example.com";
    form.subject = "stages";
    form.body = "hello";
    // The same form is sent twice, once to the live server and once to port 1, where nothing is
    // expected to listen.
    for (bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "server there" : "nothing listening");
        composer::ComposerSettings settings;
        settings.smtp = "127.0.0.1";
        settings.port = reachable ? server_->plainPort() : 1;
        settings.email = "me@example.com";
        // With saveMail off, a send writes nothing to dir_.
        settings.saveMail = false;
        std::vector<composer::SendStage> stages;
        composer::SendHooks hooks;
        // Each stage is recorded in the order sendMail reports it.
        hooks.status = [&](composer::SendStage s) { stages.push_back(s); };
        composer::SendOutcome out = composer::sendMail(settings, form, dir_.path(), hooks);
        EXPECT_EQ(out.succeeded, reachable) << out.error;
        std::vector<composer::SendStage> expected = {composer::SendStage::Preparing,
                                                     composer::SendStage::Connecting};
        // Sending is reported only once a connection exists; a refused connect ends the list after
        // Connecting.
        if (reachable)
            expected.push_back(composer::SendStage::Sending);
        EXPECT_EQ(stages, expected);
    }
}

}  // namespace
}  // namespace viv::smtp
