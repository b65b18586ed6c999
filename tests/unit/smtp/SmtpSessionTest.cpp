// Send sessions against a scripted server: each case is the transcript of
// what the server says (S:) and what the client must send (C:).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/CheckError.h"
#include "proto/smtp/SmtpClient.h"
#include "support/ScriptedStream.h"
#include "support/StatusCheck.h"
#include "testing/TempDir.h"

namespace viv::smtp {
namespace {

// An SmtpClient whose connector returns a stream over the test's server instead of opening a
// connection, and which keeps every TraceError text.
class RecordingConnection : public SmtpClient {
  public:
    explicit RecordingConnection(net::Stream& server)
        : SmtpClient([&server](const net::ConnectOptions&) -> Result<std::unique_ptr<net::Stream>> {
              // The connector ignores the connect options. The server is captured by reference, so
              // it must outlive the client.
              return std::unique_ptr<net::Stream>(std::make_unique<net::StreamRef>(server));
          }) {}
    // Against a scripted server the client runs on the server's clock, so
    // silence costs no real time.
    explicit RecordingConnection(net::ScriptedStream& server)
        : RecordingConnection(static_cast<net::Stream&>(server)) {
        setClock(server.useClock());
    }
    // Keeps trace texts so a test can check the exact message written on a timeout.
    void TraceError(const std::string& text) override { traces.push_back(text); }
    std::vector<std::string> traces;
};

// The lines ".\r\n" and ".x\r\n" must go out with an extra leading dot; they match "C: .." and "C:
// ..x" in kPlainSession.
const char* kMessage = "Subject: t\r\n\r\nline one\r\n.\r\n.x\r\nend\r\n";

// A message file in a temporary directory, one named and one unnamed recipient, and a named
// sender. Only the addresses are expected on the wire.
struct Fixture {
    TempDir dir;
    std::string path = dir.write("message.eml", kMessage);
    RecipientList to{{"A", "a@example.com"}, {"", "b@example.com"}};
    MailRecipient from{"Me", "me@example.com"};
};

// kAuthNone opens with HELO. Each RCPT carries only the address in angle brackets.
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
        // The client lives only inside this block, so it is gone before the server's state is
        // checked. Whichever step sends the transcript's closing QUIT has run by then.
        RecordingConnection c(*server);
        ASSERT_TRUE(c.Connect("mail.example.com", kAuthNone, 25, false));
        Status sent = c.SendMessage(f.path, f.to, f.from);
        EXPECT_TRUE(sent) << test::why(sent);
        EXPECT_EQ(c.lastResponse(), "250 queued");
    }
    // The server must have seen nothing the transcript did not expect, and no line of the
    // transcript may be left unused.
    EXPECT_EQ(server->unexpected(), "");
    EXPECT_EQ(server->unfinished(), "");
    EXPECT_TRUE(server->sent().ends_with("end\r\n.\r\nQUIT\r\n"));
}

TEST(SmtpSession, EveryReplySplitAtEveryByte) {
    Fixture f;
    // The server hands out its replies in chunks of this many bytes, so replies arrive split at
    // many different points.
    for (size_t chunk : {1, 2, 3, 5, 7}) {
        auto server = net::ScriptedStream::fromTranscript(kPlainSession);
        server->setChunk(chunk);
        RecordingConnection c(*server);
        ASSERT_TRUE(c.Connect("h", kAuthNone, 25, false)) << chunk;
        EXPECT_TRUE(c.SendMessage(f.path, f.to, f.from)) << chunk;
    }
}

// Where a connect with its login ends: connected, Connect failed ("could
// not connect"), or login failed ("failed to authenticate").
enum class Outcome { Connected, ConnectFailed, LoginFailed };

// code and kind describe the error of the step that failed. They are only checked when the outcome
// is not Connected.
struct ConnectCase {
    const char* name;
    const char* transcript;
    int method;
    Outcome outcome;
    const char* lastResponse;
    int code = 0;  // of the failed step's error
    ErrorKind kind = ErrorKind::Unknown;
};

TEST(SmtpSession, ConnectOutcomes) {
    // kAuthLogin opens with EHLO, kAuthNone with HELO. In the expected results, every failure
    // except a server close ends with the client sending QUIT, and a 334 whose prompt is not
    // base64 gives Malformed with code 0 rather than Refused.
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
         kAuthLogin, Outcome::Connected, "235 ok"},
        {"login with lower-case prompts", R"(S: 220 hi
C: EHLO vivorizud
S: 250 mail.example.com
C: AUTH LOGIN
S: 334 dXNlcm5hbWU6
C: dXNlcg==
S: 334 cGFzc3dvcmQ6
C: c2VjcmV0
S: 235 ok)",
         kAuthLogin, Outcome::Connected, "235 ok"},
        {"AUTH answered 504", R"(S: 220 hi
C: EHLO vivorizud
S: 250 mail.example.com
C: AUTH LOGIN
S: 504 not supported
C: QUIT)",
         kAuthLogin, Outcome::LoginFailed, "504 not supported", 10043, ErrorKind::Refused},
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
         kAuthLogin, Outcome::LoginFailed, "535 bad credentials", 10043, ErrorKind::Refused},
        {"334 with a prompt that is not base64", R"(S: 220 hi
C: EHLO vivorizud
S: 250 mail.example.com
C: AUTH LOGIN
S: 334 Username?
C: QUIT)",
         kAuthLogin, Outcome::LoginFailed, "334 Username?", 0, ErrorKind::Malformed},
        {"greeting 554", R"(S: 554 go away
C: QUIT)",
         kAuthNone, Outcome::ConnectFailed, "554 go away", 10043, ErrorKind::Refused},
        {"greeting 554, then the server closes", R"(S: 554 go away
S: <close>)",
         kAuthNone, Outcome::ConnectFailed, "554 go away", 10043, ErrorKind::Refused},
        {"multi-line greeting", R"(S: 220-a
S: 220 b
C: HELO vivorizud
S: 250 hello)",
         kAuthNone, Outcome::Connected, "250 hello"},
        {"EHLO answered 502", R"(S: 220 hi
C: EHLO vivorizud
S: 502 no
C: QUIT)",
         kAuthLogin, Outcome::ConnectFailed, "502 no", 10043, ErrorKind::Refused},
    };
    for (const auto& c : cases) {
        // size_t(-1) hands each reply over whole; 1 hands it over one byte at a time.
        for (size_t chunk : {size_t(-1), size_t(1)}) {
            SCOPED_TRACE(chunk == 1 ? "one byte at a time" : "whole replies");
            auto server = net::ScriptedStream::fromTranscript(c.transcript);
            server->setChunk(chunk);
            RecordingConnection conn(*server);
            Status connected = conn.Connect("h", c.method, 25, false);
            Status loggedIn;
            // Login runs only after a successful connect and only for kAuthLogin. Otherwise
            // loggedIn keeps its default, which the outcome check below takes as not failed.
            if (connected && c.method == kAuthLogin)
                loggedIn = conn.login("user", "secret");
            Outcome outcome = !connected  ? Outcome::ConnectFailed
                              : !loggedIn ? Outcome::LoginFailed
                                          : Outcome::Connected;
            EXPECT_EQ(outcome, c.outcome) << c.name << ": " << test::why(connected) << test::why(loggedIn);
            EXPECT_EQ(conn.lastResponse(), c.lastResponse) << c.name;
            // Picks the status of the step that failed: Connect's if it failed, otherwise the
            // login's.
            const Status& failed = connected ? loggedIn : connected;
            if (c.outcome != Outcome::Connected && !failed) {
                EXPECT_EQ(failed.error().text, c.lastResponse) << c.name;
                EXPECT_EQ(failed.error().code, c.code) << c.name;
                EXPECT_EQ(failed.error().kind, c.kind)
                    << c.name << ": " << errorKindName(failed.error().kind);
            }
            EXPECT_EQ(server->unexpected(), "") << c.name;
            EXPECT_EQ(server->unfinished(), "") << c.name;
            // After any failed step, the client must report that it is not connected.
            EXPECT_EQ(conn.connected(), c.outcome == Outcome::Connected) << c.name;
            // When the server closed the connection itself, no QUIT is expected.
            if (c.outcome != Outcome::Connected &&
                std::string(c.transcript).find("<close>") == std::string::npos) {
                EXPECT_TRUE(server->sent().ends_with("QUIT\r\n")) << c.name;
            }
        }
    }
}

TEST(SmtpSession, AnEndlessLineFailsAtTheCap) {
    auto server = std::make_unique<net::ScriptedStream>();
    // A 100 KiB greeting with no line end. The error text must name the 64 KiB cap.
    server->greet(std::string(100 * 1024, 'x'));
    RecordingConnection c(*server);
    Status connected = c.Connect("h", kAuthNone, 25, false);
    ASSERT_FALSE(connected);
    EXPECT_NE(connected.error().text.find("64 KiB"), std::string::npos) << connected.error().text;
}

TEST(SmtpSession, SilenceTimesOut) {
    auto server = std::make_unique<net::ScriptedStream>();
    RecordingConnection c(*server);
    // The scripted server never speaks. On its clock the 200 ms time-out costs no real time.
    c.setTimeoutMs(200);
    Status connected = c.Connect("h", kAuthNone, 25, false);
    ASSERT_FALSE(connected);
    // A time-out gives code 10060 with kind Transport, and the first trace carries the fixed
    // message checked below.
    EXPECT_EQ(connected.error().code, 10060);
    EXPECT_EQ(connected.error().kind, ErrorKind::Transport);
    ASSERT_FALSE(c.traces.empty());
    EXPECT_EQ(c.traces[0], "SmtpClient::ReadResponse, Timed Out waiting for response from SMTP server");
}

// The shared opening of the send tests, up to the 354 that invites the data.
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

// mustNotSend is text that must not reach the server, showing the client stopped at the failed
// step. That means no DATA after a refused RCPT, no terminator after the server closed, and no
// RCPT after MAIL was refused.
TEST(SmtpSession, SendFailures) {
    Fixture f;
    struct Case {
        const char* name;
        std::string transcript;
        std::string mustNotSend;
        ErrorKind kind;
        int code;
        const char* text;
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
         "DATA", ErrorKind::Refused, kErrorBadCommand, "550 no such user"},
        {"server closes during DATA", std::string(kToData) + "\nS: <close>", ".\r\n", ErrorKind::Transport,
         kErrOperation, "connection closed by the server"},
        {"MAIL refused", R"(S: 220 hi
C: HELO vivorizud
S: 250 hello
C: MAIL FROM: <me@example.com>
S: 553 sender refused)",
         "RCPT", ErrorKind::Refused, kErrorBadCommand, "553 sender refused"},
    };
    for (const auto& c : cases) {
        for (size_t chunk : {size_t(-1), size_t(1)}) {
            SCOPED_TRACE(chunk == 1 ? "one byte at a time" : "whole replies");
            auto server = net::ScriptedStream::fromTranscript(c.transcript);
            server->setChunk(chunk);
            RecordingConnection conn(*server);
            ASSERT_TRUE(conn.Connect("h", kAuthNone, 25, false)) << c.name;
            Status sent = conn.SendMessage(f.path, f.to, f.from);
            ASSERT_FALSE(sent) << c.name;
            EXPECT_EQ(sent.error().text, c.text) << c.name;
            EXPECT_EQ(sent.error().code, c.code) << c.name;
            EXPECT_EQ(sent.error().kind, c.kind) << c.name << ": " << errorKindName(sent.error().kind);
            EXPECT_EQ(server->sent().find(c.mustNotSend), std::string::npos) << c.name;
            EXPECT_EQ(server->unfinished(), "") << c.name;
        }
    }
}

TEST(SmtpSession, StopEndsTheSendWithoutTheTerminator) {
    TempDir dir;
    std::string big(8192, 'a');
    // 8192 bytes with an LF every 100 bytes. With 4096-byte chunks the file goes out in two
    // chunks, and the first reports 50 percent.
    for (size_t i = 100; i < big.size(); i += 100) big[i] = '\n';
    std::string path = dir.write("big.eml", big);
    RecipientList to{{"", "a@example.com"}};
    MailRecipient from{"", "me@example.com"};
    // With stopAt 0, the stop is set before the send begins. With 50, the progress callback sets
    // it after the first chunk.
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
        std::atomic<bool> stop{false};
        std::vector<int> progress;
        RecordingConnection c(*server);
        c.setStopFlag(&stop);
        c.setProgressCallback([&](int percent) {
            progress.push_back(percent);
            if (percent >= stopAt)
                stop = true;
        });
        ASSERT_TRUE(c.Connect("h", kAuthNone, 25, false));
        // A stop asked for before the first chunk (a stop while connecting
        // ends the connect instead).
        stop = stopAt == 0;
        Status stopped = c.SendMessage(path, to, from, 4096);
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().text, "stopped");
        EXPECT_EQ(stopped.error().kind, ErrorKind::Stopped);
        // A stop before the first chunk ends the send at the first reply
        // it waits for, so nothing of the message reaches the server.
        std::string sent = server->sent();
        size_t data = sent.find("DATA\r\n");
        std::string content = data == std::string::npos ? std::string() : sent.substr(data + 6);
        // The bytes after "DATA\r\n" are nothing when stopped before the first chunk, and exactly
        // one 4096-byte chunk otherwise, never followed by a terminator.
        EXPECT_EQ(content.size(), stopAt == 0 ? 0u : 4096u) << stopAt;
        EXPECT_EQ(sent.find("aaaa"), stopAt == 0 ? std::string::npos : sent.find("DATA\r\n") + 6) << stopAt;
        EXPECT_EQ(content.find("\r\n.\r\n"), std::string::npos);
        // No progress is reported before any chunk is sent; otherwise exactly one report of 50.
        EXPECT_EQ(progress, stopAt == 0 ? std::vector<int>{} : std::vector<int>{50});
    }
}

TEST(SmtpSession, AFullChunkFileReportsProgressOnceAt100) {
    TempDir dir;
    // A 4096-byte file that ends in CR LF fills exactly one chunk, so the terminator follows
    // directly and progress is reported once, at 100.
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
    ASSERT_TRUE(c.Connect("h", kAuthNone, 25, false));
    EXPECT_TRUE(c.SendMessage(path, {{"", "a@example.com"}}, {"", "me@example.com"}, 4096));
    EXPECT_EQ(progress, std::vector<int>{100});
    EXPECT_EQ(server->unexpected(), "");
    EXPECT_EQ(server->unfinished(), "");
}

// Each address fails the check before MAIL FROM is written. The server sees only the HELO, and the
// error has code kErrorBadCommand, kind Malformed and text naming an address that "cannot be
// used". An empty sender is refused the same way.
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
        ASSERT_TRUE(conn.Connect("h", kAuthNone, 25, false));
        Status sent = conn.SendMessage(f.path, c.to, c.from);
        ASSERT_FALSE(sent) << c.name;
        EXPECT_NE(sent.error().text.find("cannot be used"), std::string::npos) << c.name;
        EXPECT_EQ(sent.error().code, kErrorBadCommand) << c.name;
        EXPECT_EQ(sent.error().kind, ErrorKind::Malformed) << c.name;
        EXPECT_EQ(server->sent(), "HELO vivorizud\r\n") << c.name;
    }
}

TEST(SmtpSession, MissingAndEmptyMessageFiles) {
    TempDir dir;
    std::string empty = dir.write("empty.eml", "");
    // A missing file, an empty file and a directory each fail with kind LocalFile before anything
    // follows the HELO.
    for (const std::string& path : {dir.file("missing.eml"), empty, dir.path()}) {
        auto server = net::ScriptedStream::fromTranscript("S: 220 hi\nC: HELO vivorizud\nS: 250 hello");
        RecordingConnection conn(*server);
        ASSERT_TRUE(conn.Connect("h", kAuthNone, 25, false));
        Status sent = conn.SendMessage(path, {{"", "a@example.com"}}, {"", "me@example.com"});
        ASSERT_FALSE(sent) << path;
        EXPECT_EQ(sent.error().kind, ErrorKind::LocalFile) << path;
        EXPECT_EQ(server->sent(), "HELO vivorizud\r\n") << path;
    }
}

TEST(SmtpSession, ConnectFailureKeepsTheReason) {
    // The connector checks the options Connect passes: the two trailing true arguments show up as
    // tls and acceptUntrusted, with a 60-second time-out. The returned error keeps its text and
    // code, and its kind is Transport.
    SmtpClient c([](const net::ConnectOptions& o) -> Result<std::unique_ptr<net::Stream>> {
        EXPECT_TRUE(o.tls);
        EXPECT_TRUE(o.acceptUntrusted);
        EXPECT_EQ(o.timeoutSeconds, 60);
        return Error{1, "connection refused (h:465)"};
    });
    Status connected = c.Connect("h", kAuthNone, 465, true, true);
    ASSERT_FALSE(connected);
    // No reply was ever read, so lastResponse stays empty, and Disconnect after a failed connect
    // returns 0.
    EXPECT_EQ(c.lastResponse(), "");
    EXPECT_EQ(connected.error().text, "connection refused (h:465)");
    EXPECT_EQ(connected.error().code, 1);
    EXPECT_EQ(connected.error().kind, ErrorKind::Transport);
    EXPECT_EQ(c.Disconnect(true), 0);
}

// A server that sends a reply for every command at once (or a step's reply
// before the next is asked for). The client must not take a reply it did
// not ask for as the answer to its next command.
TEST(SmtpSession, AReplyThatWasNotAskedForIsAProtocolFailure) {
    Fixture f;
    struct Case {
        const char* name;
        std::string transcript;
        const char* mustNotSend;
        // What stays unread when replies come one byte at a time: the client
        // stops at the first byte nobody asked for.
        std::string unreadBytewise;
    } cases[] = {
        {"250 right after 354, 554 after the dot",
         R"(S: 220 hi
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
S: 250 ok
C: Subject: t
C: 
C: line one
C: ..
C: ..x
C: end)",
         "\r\n.\r\n", "50 ok\r\n"},
        {"250 arriving while the data is sent, 554 after the dot",
         std::string(kToData) + "\nC: Subject: t\\r\\n\\r\\nline one\\r\\n..\\r\\n..x\\r\\nend\nS: 250 ok",
         "\r\n.\r\n", "50 ok\r\n"},
        {"a second reply after the greeting", "S: 220 hi\nS: 250 hello\nC: QUIT", "HELO", "50 hello\r\n"},
        {"two replies to MAIL FROM", R"(S: 220 hi
C: HELO vivorizud
S: 250 hello
C: MAIL FROM: <me@example.com>
S: 250 ok
S: 250 ok)",
         "RCPT", "50 ok\r\n"},
        {"a half line after a reply", R"(S: 220 hi
C: HELO vivorizud
S: 250 hello
C: MAIL FROM: <me@example.com>
S: 250 ok
S| 2)",
         "RCPT", ""},
    };
    for (const auto& c : cases) {
        for (size_t chunk : {size_t(-1), size_t(1)}) {
            SCOPED_TRACE(chunk == 1 ? "one byte at a time" : "whole replies");
            auto server = net::ScriptedStream::fromTranscript(c.transcript);
            server->setChunk(chunk);
            RecordingConnection conn(*server);
            // Bounds any case in which the client waits for a reply that never comes.
            conn.setTimeoutMs(2000);
            Status failed = conn.Connect("h", kAuthNone, 25, false);
            if (failed)
                failed = conn.SendMessage(f.path, f.to, f.from);
            ASSERT_FALSE(failed) << c.name;
            EXPECT_NE(failed.error().text.find("not asked for"), std::string::npos)
                << c.name << ": " << failed.error().text;
            EXPECT_EQ(failed.error().code, 10043) << c.name;
            EXPECT_EQ(failed.error().kind, ErrorKind::Malformed) << c.name;
            EXPECT_EQ(server->sent().find(c.mustNotSend), std::string::npos) << c.name;
            // With whole replies, the extra reply is read in one go and nothing stays unread. One
            // byte at a time, the client stops after the first byte of a reply it did not ask for,
            // so the rest stays unread.
            std::string unread = chunk == 1 ? c.unreadBytewise : "";
            EXPECT_EQ(server->unfinished(), unread.empty() ? "" : "unread server bytes: " + unread + "\n")
                << c.name;
        }
    }
}

// Plays a server that sends `bytes` in pieces of `piece` bytes, one piece
// every `every`; `answer` follows once the client has sent something.
class TrickleStream : public net::Stream {
  public:
    // next_ starts at construction time, so the first piece is due at once.
    TrickleStream(std::string bytes, size_t piece, std::chrono::milliseconds every, std::string answer = "")
        : bytes_(std::move(bytes)),
          answer_(std::move(answer)),
          piece_(piece),
          every_(every),
          next_(clock_.now()) {}
    // answer_ joins the bytes on the first send only, so it exists only once the client has
    // spoken.
    Status sendAll(std::string_view data, int, const std::atomic<bool>*) override {
        if (sent_.empty())
            bytes_ += answer_;
        sent_.append(data);
        return Status::success();
    }
    Result<size_t> receiveSome(char* buffer, size_t cap, int waitMs) override {
        // With every byte handed out, a wait costs its full waitMs on the clock and yields no
        // data, like silence.
        if (pos_ >= bytes_.size()) {
            clock_.advance(std::chrono::milliseconds(waitMs));
            return size_t{0};
        }
        auto now = clock_.now();
        // If the next piece is not yet due, the clock moves by the smaller of the remaining gap
        // and waitMs. If the piece is still early after that, the read returns no bytes.
        if (now < next_) {
            auto wait =
                std::min<net::Clock::time_point::duration>(next_ - now, std::chrono::milliseconds(waitMs));
            clock_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
            if (clock_.now() < next_)
                return size_t{0};
        }
        // At most one piece, limited by the caller's buffer and the bytes that remain.
        size_t n = std::min({piece_, cap, bytes_.size() - pos_});
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        // The following piece is due one interval after this one.
        next_ = clock_.now() + every_;
        return n;
    }
    void close() override {}
    const std::string& sent() const { return sent_; }
    // The time of this server: a wait moves it on at once.
    test::ManualClock& clock() { return clock_; }

  private:
    test::ManualClock clock_;  // before next_, which starts from it
    std::string bytes_;
    std::string answer_;
    size_t piece_;
    std::chrono::milliseconds every_;
    net::Clock::time_point next_;
    size_t pos_ = 0;
    std::string sent_;
};

// Each case would hold the old client for many seconds (the silence timer
// restarted on every byte); now it fails within the short limits set here.
TEST(SmtpSession, AStopEndsTheWaitForAReply) {
    // A greeting that would take 8 s to trickle in; the stop is already
    // asked for, so the wait ends at once instead of at the time-out.
    TrickleStream server("220 " + std::string(394, 'x') + "\r\n", 1, std::chrono::milliseconds(20));
    RecordingConnection conn(server);
    conn.setClock(&server.clock());
    // A 60-second time-out, so only the stop can end the wait quickly.
    conn.setTimeoutMs(60000);
    std::atomic<bool> stop{true};
    conn.setStopFlag(&stop);
    auto start = server.clock().now();
    Status connected = conn.Connect("h", kAuthNone, 25, false);
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().kind, ErrorKind::Stopped) << connected.error().text;
    // Measured on the server's clock, which moves with every wait.
    EXPECT_LT(server.clock().now() - start, std::chrono::seconds(1));
}

TEST(SmtpSession, ATrickleIsTooSlow) {
    using std::chrono::milliseconds;
    std::string manyLines;
    for (int i = 0; i < 200; ++i) manyLines += "220-a line of a long greeting\r\n";
    manyLines += "220 hi\r\n";
    struct Case {
        const char* name;
        std::string greeting;
        size_t piece;
        milliseconds every;
        net::LowSpeedSettings lowSpeed;
        const char* reason;
    } cases[] = {
        // 400 bytes at one byte per 20 ms: 8 s for one line.
        {"one line, one byte at a time",
         "220 " + std::string(394, 'x') + "\r\n",
         1,
         milliseconds(20),
         {0, milliseconds(0)},
         "a line took more than"},
        // Every line complete at once, but 30 bytes per 40 ms stay below 1,000
        // bytes per 300 ms; the whole greeting would take 8 s.
        {"many lines, each on time",
         manyLines,
         31,
         milliseconds(40),
         {1000, milliseconds(300)},
         "fewer than 1000 bytes"},
    };
    for (const auto& c : cases) {
        TrickleStream server(c.greeting, c.piece, c.every);
        RecordingConnection conn(server);
        conn.setClock(&server.clock());
        conn.setTimeoutMs(500);
        // Each case sets its own byte-rate minimum; the 500 ms time-out is the same for both.
        conn.setLowSpeed(c.lowSpeed);
        auto start = server.clock().now();
        Status connected = conn.Connect("h", kAuthNone, 25, false);
        auto took = server.clock().now() - start;
        ASSERT_FALSE(connected) << c.name;
        const Error& e = connected.error();
        EXPECT_NE(e.text.find("too slow"), std::string::npos) << c.name << ": " << e.text;
        EXPECT_NE(e.text.find(c.reason), std::string::npos) << c.name << ": " << e.text;
        EXPECT_EQ(e.code, 10060) << c.name;
        EXPECT_EQ(e.kind, ErrorKind::Transport) << c.name;
        // On the server's clock: the trickle was cut long before its end.
        EXPECT_LT(took, std::chrono::seconds(5)) << c.name;
    }
}

TEST(SmtpSession, ASlowButSteadyReplyIsRead) {
    using std::chrono::milliseconds;
    // A multi-line greeting in small pieces whose lines each end in time and
    // whose rate stays above the minimum.
    std::string greeting;
    // 20 lines of 10 bytes plus "220 hi\r\n" make 208 bytes. In 5-byte pieces every 5 ms that is
    // about 210 ms in all, with each line finished within two or three pieces and the rate far
    // above 10 bytes per 2 s.
    for (int i = 0; i < 20; ++i) greeting += "220-line\r\n";
    greeting += "220 hi\r\n";
    // The HELO reply becomes readable only after the client sends its HELO.
    TrickleStream server(greeting, 5, milliseconds(5), "250 hello\r\n");
    RecordingConnection conn(server);
    conn.setClock(&server.clock());
    conn.setTimeoutMs(5000);
    conn.setLowSpeed({10, milliseconds(2000)});
    Status connected = conn.Connect("h", kAuthNone, 25, false);
    EXPECT_TRUE(connected) << test::why(connected);
    EXPECT_EQ(conn.lastResponse(), "250 hello");
    EXPECT_EQ(server.sent(), "HELO vivorizud\r\n");
}

// Chunks of the file are stuffed one at a time: a "." that starts a line at
// the first byte of a chunk, and a line end split between two chunks, must be
// stuffed as in one piece.
TEST(SmtpSession, DotStuffingAcrossChunkBoundaries) {
    // The stuffing the client must produce: a dot that follows an LF, or starts the file, is
    // doubled. A file that does not end in LF gets CR LF before the ".\r\n" terminator. Only LF
    // starts a line here, so a dot after a lone CR is not doubled.
    auto stuffed = [](const std::string& content) {
        std::string wire;
        bool lineStart = true;
        for (char ch : content) {
            if (lineStart && ch == '.')
                wire += '.';
            wire += ch;
            lineStart = ch == '\n';
        }
        return wire + (lineStart ? ".\r\n" : "\r\n.\r\n");
    };
    struct Case {
        const char* name;
        std::string content;
        size_t chunk;
    } cases[] = {
        {"a dot line at a chunk start", "abcdefg\r\n.hidden\r\n", 9},
        {"CR and LF in two chunks, dot after", "abcdefgh\r\n.x\r\n", 9},
        {"LF alone ends a chunk", "abcdefg\n..\n", 8},
        {"a dot in the middle of a line at a chunk start", "abcdefghi.j\r\n", 9},
        {"dots at every chunk start", ".a\r\n.b\r\n.c\r\n.", 4},
        {"one byte chunks", ".\r\n..\r\nx.\r\n\r\n.", 1},
    };
    for (const auto& c : cases) {
        for (size_t replyChunk : {size_t(-1), size_t(1)}) {
            SCOPED_TRACE(replyChunk == 1 ? "replies one byte at a time" : "whole replies");
            TempDir dir;
            std::string path = dir.write("m.eml", c.content);
            // The shared opening, cut before the second RCPT, so only one recipient is sent before
            // DATA.
            auto server = net::ScriptedStream::fromTranscript(
                std::string(kToData).substr(0, std::string(kToData).find("C: RCPT TO: <b@")) +
                "C: DATA\nS: 354 go ahead");
            // The server expects the stuffed content and its terminator as the message body, and
            // answers it with 250 queued.
            server->on(stuffed(c.content), "250 queued\r\n");
            server->setChunk(replyChunk);
            RecordingConnection conn(*server);
            ASSERT_TRUE(conn.Connect("h", kAuthNone, 25, false)) << c.name;
            Status sent = conn.SendMessage(path, {{"", "a@example.com"}}, {"", "me@example.com"}, c.chunk);
            EXPECT_TRUE(sent) << c.name << ": " << test::why(sent);
            EXPECT_EQ(server->unexpected(), "") << c.name;
            EXPECT_EQ(server->unfinished(), "") << c.name;
        }
    }
}

}  // namespace
}  // namespace viv::smtp
