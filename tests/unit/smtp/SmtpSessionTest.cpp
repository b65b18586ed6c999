// Send sessions against a scripted server: each case is the transcript of
// what the server says (S:) and what the client must send (C:).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "net/ScriptedStream.h"
#include "proto/smtp/CSMTPConnection.h"
#include "testing/TempDir.h"

namespace viv::smtp {
namespace {

class RecordingConnection : public CSMTPConnection {
  public:
    explicit RecordingConnection(net::Stream& server)
        : CSMTPConnection([&server](const net::ConnectOptions&) -> Result<std::unique_ptr<net::Stream>> {
              return std::unique_ptr<net::Stream>(std::make_unique<net::StreamRef>(server));
          }) {}
    void TraceError(const std::string& text) override { traces.push_back(text); }
    std::vector<std::string> traces;
};

const char* kMessage = "Subject: t\r\n\r\nline one\r\n.\r\n.x\r\nend\r\n";

struct Fixture {
    TempDir dir;
    std::string path = dir.write("message.eml", kMessage);
    RecipientList to{{"A", "a@example.com"}, {"", "b@example.com"}};
    MailRecipient from{"Me", "me@example.com"};
};

const char* kPlainSession = R"(S: 220 mail.example.com ESMTP
C: HELO vivorizud
S: 250 hello
C: MAIL FROM: <me@example.com>
S: 250 ok
C: RCPT TO: <a@example.com>
S: 250 ok
C: RCPT TO: <b@example.com>
S: 250 ok
C: DATA
S: 354 go ahead
C: Subject: t
C: 
C: line one
C: ..
C: ..x
C: end
C: .
S: 250 queued
C: QUIT)";

TEST(SmtpSession, PlainSendWithDotStuffing) {
    Fixture f;
    auto server = net::ScriptedStream::fromTranscript(kPlainSession);
    {
        RecordingConnection c(*server);
        ASSERT_EQ(c.Connect("mail.example.com", kAuthNone, "", "", 25, false), SmtpConnectResult::kConnected);
        EXPECT_TRUE(c.SendMessage(f.path, f.to, f.from)) << c.failureText();
        EXPECT_EQ(c.lastResponse(), "250 queued");
    }
    EXPECT_EQ(server->unexpected(), "");
    EXPECT_TRUE(server->sent().ends_with("end\r\n.\r\nQUIT\r\n"));
}

TEST(SmtpSession, EveryReplySplitAtEveryByte) {
    Fixture f;
    for (size_t chunk : {1, 2, 3, 5, 7}) {
        auto server = net::ScriptedStream::fromTranscript(kPlainSession);
        server->setChunk(chunk);
        RecordingConnection c(*server);
        ASSERT_EQ(c.Connect("h", kAuthNone, "", "", 25, false), SmtpConnectResult::kConnected) << chunk;
        EXPECT_TRUE(c.SendMessage(f.path, f.to, f.from)) << chunk;
    }
}

struct ConnectCase {
    const char* name;
    const char* transcript;
    int method;
    SmtpConnectResult result;
    const char* lastResponse;
};

TEST(SmtpSession, ConnectOutcomes) {
    const ConnectCase cases[] = {
        {"login with upper-case prompts", R"(S: 220 hi
C: EHLO vivorizud
S: 250-mail.example.com
S: 250-AUTH LOGIN PLAIN
S: 250 SIZE 1000
C: AUTH LOGIN
S: 334 VXNlcm5hbWU6
C: dXNlcg==
S: 334 UGFzc3dvcmQ6
C: c2VjcmV0
S: 235 ok)",
         kAuthLogin, SmtpConnectResult::kConnected, "235 ok"},
        {"login with lower-case prompts", R"(S: 220 hi
C: EHLO vivorizud
S: 250 mail.example.com
C: AUTH LOGIN
S: 334 dXNlcm5hbWU6
C: dXNlcg==
S: 334 cGFzc3dvcmQ6
C: c2VjcmV0
S: 235 ok)",
         kAuthLogin, SmtpConnectResult::kConnected, "235 ok"},
        {"AUTH answered 504", R"(S: 220 hi
C: EHLO vivorizud
S: 250 mail.example.com
C: AUTH LOGIN
S: 504 not supported
C: QUIT)",
         kAuthLogin, SmtpConnectResult::kAuthFailed, "504 not supported"},
        {"password refused", R"(S: 220 hi
C: EHLO vivorizud
S: 250 mail.example.com
C: AUTH LOGIN
S: 334 VXNlcm5hbWU6
C: dXNlcg==
S: 334 UGFzc3dvcmQ6
C: c2VjcmV0
S: 535 bad credentials
C: QUIT)",
         kAuthLogin, SmtpConnectResult::kAuthFailed, "535 bad credentials"},
        {"334 with a prompt that is not base64", R"(S: 220 hi
C: EHLO vivorizud
S: 250 mail.example.com
C: AUTH LOGIN
S: 334 Username?
C: QUIT)",
         kAuthLogin, SmtpConnectResult::kAuthFailed, "334 Username?"},
        {"greeting 554", R"(S: 554 go away
C: QUIT)",
         kAuthNone, SmtpConnectResult::kFailed, "554 go away"},
        {"greeting 554, then the server closes", R"(S: 554 go away
S: <close>)",
         kAuthNone, SmtpConnectResult::kFailed, "554 go away"},
        {"multi-line greeting", R"(S: 220-a
S: 220 b
C: HELO vivorizud
S: 250 hello)",
         kAuthNone, SmtpConnectResult::kConnected, "250 hello"},
        {"EHLO answered 502", R"(S: 220 hi
C: EHLO vivorizud
S: 502 no
C: QUIT)",
         kAuthLogin, SmtpConnectResult::kFailed, "502 no"},
    };
    for (const auto& c : cases) {
        auto server = net::ScriptedStream::fromTranscript(c.transcript);
        RecordingConnection conn(*server);
        EXPECT_EQ(conn.Connect("h", c.method, "user", "secret", 25, false), c.result) << c.name;
        EXPECT_EQ(conn.lastResponse(), c.lastResponse) << c.name;
        if (c.result != SmtpConnectResult::kConnected) {
            EXPECT_EQ(conn.failureText(), c.lastResponse) << c.name;
        }
        EXPECT_EQ(server->unexpected(), "") << c.name;
        EXPECT_EQ(conn.connected(), c.result == SmtpConnectResult::kConnected) << c.name;
        if (c.result != SmtpConnectResult::kConnected &&
            std::string(c.transcript).find("<close>") == std::string::npos) {
            EXPECT_TRUE(server->sent().ends_with("QUIT\r\n")) << c.name;
        }
    }
}

TEST(SmtpSession, AnEndlessLineFailsAtTheCap) {
    auto server = std::make_unique<net::ScriptedStream>();
    server->greet(std::string(100 * 1024, 'x'));
    RecordingConnection c(*server);
    EXPECT_EQ(c.Connect("h", kAuthNone, "", "", 25, false), SmtpConnectResult::kFailed);
    EXPECT_NE(c.failureText().find("64 KiB"), std::string::npos);
}

TEST(SmtpSession, SilenceTimesOut) {
    auto server = std::make_unique<net::ScriptedStream>();
    RecordingConnection c(*server);
    c.setTimeoutMs(200);
    EXPECT_EQ(c.Connect("h", kAuthNone, "", "", 25, false), SmtpConnectResult::kFailed);
    EXPECT_EQ(c.lastError(), 10060);
    ASSERT_FALSE(c.traces.empty());
    EXPECT_EQ(c.traces[0], "CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server");
}

const char* kToData = R"(S: 220 hi
C: HELO vivorizud
S: 250 hello
C: MAIL FROM: <me@example.com>
S: 250 ok
C: RCPT TO: <a@example.com>
S: 250 ok
C: RCPT TO: <b@example.com>
S: 250 ok
C: DATA
S: 354 go ahead)";

TEST(SmtpSession, SendFailures) {
    Fixture f;
    struct Case {
        const char* name;
        std::string transcript;
        std::string mustNotSend;
    } cases[] = {
        {"550 on the second RCPT sends no DATA", R"(S: 220 hi
C: HELO vivorizud
S: 250 hello
C: MAIL FROM: <me@example.com>
S: 250 ok
C: RCPT TO: <a@example.com>
S: 250 ok
C: RCPT TO: <b@example.com>
S: 550 no such user)",
         "DATA"},
        {"server closes during DATA", std::string(kToData) + "\nS: <close>", ".\r\n"},
        {"MAIL refused", R"(S: 220 hi
C: HELO vivorizud
S: 250 hello
C: MAIL FROM: <me@example.com>
S: 553 sender refused)",
         "RCPT"},
    };
    for (const auto& c : cases) {
        auto server = net::ScriptedStream::fromTranscript(c.transcript);
        RecordingConnection conn(*server);
        ASSERT_EQ(conn.Connect("h", kAuthNone, "", "", 25, false), SmtpConnectResult::kConnected) << c.name;
        EXPECT_FALSE(conn.SendMessage(f.path, f.to, f.from)) << c.name;
        EXPECT_FALSE(conn.failureText().empty()) << c.name;
        EXPECT_EQ(server->sent().find(c.mustNotSend), std::string::npos) << c.name;
    }
}

TEST(SmtpSession, StopEndsTheSendWithoutTheTerminator) {
    TempDir dir;
    std::string big(8192, 'a');
    for (size_t i = 100; i < big.size(); i += 100) big[i] = '\n';
    std::string path = dir.write("big.eml", big);
    RecipientList to{{"", "a@example.com"}};
    MailRecipient from{"", "me@example.com"};
    for (int stopAt : {0, 50}) {
        auto server = net::ScriptedStream::fromTranscript(R"(S: 220 hi
C: HELO vivorizud
S: 250 hello
C: MAIL FROM: <me@example.com>
S: 250 ok
C: RCPT TO: <a@example.com>
S: 250 ok
C: DATA
S: 354 go ahead)");
        std::atomic<bool> stop{stopAt == 0};
        std::vector<int> progress;
        RecordingConnection c(*server);
        c.setStopFlag(&stop);
        c.setProgressCallback([&](int percent) {
            progress.push_back(percent);
            if (percent >= stopAt)
                stop = true;
        });
        ASSERT_EQ(c.Connect("h", kAuthNone, "", "", 25, false), SmtpConnectResult::kConnected);
        EXPECT_FALSE(c.SendMessage(path, to, from, 4096));
        EXPECT_EQ(c.failureText(), "stopped");
        std::string sent = server->sent();
        std::string content = sent.substr(sent.find("DATA\r\n") + 6);
        EXPECT_EQ(content.size(), stopAt == 0 ? 0u : 4096u) << stopAt;
        EXPECT_EQ(content.find("\r\n.\r\n"), std::string::npos);
        EXPECT_EQ(progress, stopAt == 0 ? std::vector<int>{} : std::vector<int>{50});
    }
}

TEST(SmtpSession, AFullChunkFileReportsProgressOnceAt100) {
    TempDir dir;
    std::string path = dir.write("exact.eml", std::string(4094, 'b') + "\r\n");
    auto server = net::ScriptedStream::fromTranscript(std::string(R"(S: 220 hi
C: HELO vivorizud
S: 250 hello
C: MAIL FROM: <me@example.com>
S: 250 ok
C: RCPT TO: <a@example.com>
S: 250 ok
C: DATA
S: 354 go ahead
C: )") + std::string(4094, 'b') + "\nC: .\nS: 250 ok");
    std::vector<int> progress;
    RecordingConnection c(*server);
    c.setProgressCallback([&](int percent) { progress.push_back(percent); });
    ASSERT_EQ(c.Connect("h", kAuthNone, "", "", 25, false), SmtpConnectResult::kConnected);
    EXPECT_TRUE(c.SendMessage(path, {{"", "a@example.com"}}, {"", "me@example.com"}, 4096));
    EXPECT_EQ(progress, std::vector<int>{100});
    EXPECT_EQ(server->unexpected(), "");
}

TEST(SmtpSession, AddressesThatCouldInjectCommandsAreRefused) {
    Fixture f;
    struct Case {
        const char* name;
        MailRecipient from;
        RecipientList to;
    } cases[] = {
        {"CR LF in the sender", {"", "me@example.com>\r\nRCPT TO:<evil@example.com"}, f.to},
        {"angle bracket in a recipient", f.from, {{"", "a@example.com"}, {"", "b@example.com>"}}},
        {"blank in a recipient", f.from, {{"", "a b@example.com"}}},
        {"empty sender", {"", ""}, f.to},
    };
    for (const auto& c : cases) {
        auto server = net::ScriptedStream::fromTranscript("S: 220 hi\nC: HELO vivorizud\nS: 250 hello");
        RecordingConnection conn(*server);
        ASSERT_EQ(conn.Connect("h", kAuthNone, "", "", 25, false), SmtpConnectResult::kConnected);
        EXPECT_FALSE(conn.SendMessage(f.path, c.to, c.from)) << c.name;
        EXPECT_NE(conn.failureText().find("cannot be used"), std::string::npos) << c.name;
        EXPECT_EQ(server->sent(), "HELO vivorizud\r\n") << c.name;
    }
}

TEST(SmtpSession, MissingAndEmptyMessageFiles) {
    TempDir dir;
    std::string empty = dir.write("empty.eml", "");
    for (const std::string& path : {dir.file("missing.eml"), empty, dir.path()}) {
        auto server = net::ScriptedStream::fromTranscript("S: 220 hi\nC: HELO vivorizud\nS: 250 hello");
        RecordingConnection conn(*server);
        ASSERT_EQ(conn.Connect("h", kAuthNone, "", "", 25, false), SmtpConnectResult::kConnected);
        EXPECT_FALSE(conn.SendMessage(path, {{"", "a@example.com"}}, {"", "me@example.com"})) << path;
        EXPECT_EQ(server->sent(), "HELO vivorizud\r\n") << path;
    }
}

TEST(SmtpSession, ConnectFailureKeepsTheReason) {
    CSMTPConnection c([](const net::ConnectOptions& o) -> Result<std::unique_ptr<net::Stream>> {
        EXPECT_TRUE(o.tls);
        EXPECT_TRUE(o.acceptUntrusted);
        EXPECT_EQ(o.timeoutSeconds, 60);
        return Error{1, "connection refused (h:465)"};
    });
    EXPECT_EQ(c.Connect("h", kAuthNone, "", "", 465, true, true), SmtpConnectResult::kFailed);
    EXPECT_EQ(c.lastResponse(), "");
    EXPECT_EQ(c.failureText(), "connection refused (h:465)");
    EXPECT_EQ(c.Disconnect(true), 0);
}

}  // namespace
}  // namespace viv::smtp
