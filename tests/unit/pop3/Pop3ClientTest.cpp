// POP3 sessions against scripted servers: one named transcript per scenario.
#include <gtest/gtest.h>

#include <functional>

#include "base/Strings.h"
#include "proto/pop3/Pop3Client.h"
#include "support/ScriptedStream.h"
#include "support/StatusCheck.h"

namespace viv {
namespace {

using net::ScriptedStream;

// A transcript: S: lines are what the scripted server sends and C: lines are what the client must
// send next; this one is a successful USER/PASS login.
const char* kLogin =
    "S: +OK ready\n"
    "C: USER bob\n"
    "S: +OK\n"
    "C: PASS s3cret\n"
    "S: +OK logged in\n";

// Login settings shared by every session; only the timeout, in seconds, varies.
net::LoginParams params(int timeout = 5) {
    net::LoginParams p;
    p.host = "127.0.0.1";
    p.port = 110;
    p.user = "bob";
    p.password = "s3cret";
    p.timeoutSeconds = timeout;
    return p;
}

// Bundles a scripted server with a client whose connect function counts each connect and returns a
// StreamRef over that same server, so the Session keeps owning the server the tests inspect
// afterwards.
struct Session {
    std::unique_ptr<ScriptedStream> server;
    Pop3Client client;
    int connects = 0;
    explicit Session(const std::string& transcript)
        : server(ScriptedStream::fromTranscript(transcript)),
          client([this](const net::ConnectOptions&) -> Result<std::unique_ptr<net::Stream>> {
              ++connects;
              return std::unique_ptr<net::Stream>(std::make_unique<net::StreamRef>(*server));
          }) {
        // The server's silence moves its clock, not the test's time.
        client.setClock(server->useClock());
    }
};

using test::code;
using test::lost;
using test::show;
using test::succeeded;
using test::why;

// One scenario: act drives the client and returns a summary string, which must equal expected.
struct Case {
    const char* name;
    std::string transcript;
    std::function<std::string(Session&)> act;
    std::string expected;
};

// Runs f only after a successful login, so a login failure shows up in the summary instead of as a
// misleading later result.
std::string loginThen(Session& s, const std::function<std::string(Pop3Client&)>& f) {
    if (Status in = s.client.login(params()); !in)
        return "login failed: " + in.error().text;
    return f(s.client);
}

// Error codes in the expected strings: 1 for a refused greeting, 3 for a refused user, 4 for a
// refused password.
const Case kCases[] = {
    {"greeting_err", "S: -ERR too busy\n",
     [](Session& s) {
         Status ok = s.client.login(params());
         return show(ok) + format(" code=%d ", code(ok)) + why(ok);
     },
     "fail code=1 -ERR too busy"},
    {"user_refused", "S: +OK\nC: USER bob\nS: -ERR unknown user\nC: QUIT\n",
     [](Session& s) {
         Status ok = s.client.login(params());
         return show(ok) + format(" code=%d ", code(ok)) + why(ok);
     },
     "fail code=3 -ERR unknown user"},
    {"password_refused_and_echo_masked",
     "S: +OK\nC: USER bob\nS: +OK\nC: PASS s3cret\nS: -ERR [AUTH] bad password s3cret\nC: QUIT\n",
     [](Session& s) {
         Status ok = s.client.login(params());
         // The server echoes the password back; both the error text and lastResponse must show it
         // as ****.
         return show(ok) + format(" code=%d ", code(ok)) + why(ok) + " | " + s.client.lastResponse();
     },
     "fail code=4 -ERR [AUTH] bad password **** | -ERR [AUTH] bad password ****"},
    {"stat_two_numbers", std::string(kLogin) + "C: STAT\nS: +OK 3 4500\n",
     [](Session& s) {
         return loginThen(s, [](Pop3Client& c) {
             int64_t n = 0, t = 0;
             Status ok = c.stat(n, t);
             return show(ok) + format(" %lld %lld", (long long)n, (long long)t);
         });
     },
     "ok 3 4500"},
    {"stat_one_number", std::string(kLogin) + "C: STAT\nS: +OK 3\n",
     [](Session& s) {
         // STAT needs both a count and a total size; a reply with one number, or with a number too
         // large for 64 bits, fails.
         return loginThen(s, [](Pop3Client& c) {
             int64_t n = 0, t = 0;
             return show(c.stat(n, t));
         });
     },
     "fail"},
    {"stat_twenty_digits", std::string(kLogin) + "C: STAT\nS: +OK 99999999999999999999 10\n",
     [](Session& s) {
         return loginThen(s, [](Pop3Client& c) {
             int64_t n = 0, t = 0;
             return show(c.stat(n, t));
         });
     },
     "fail"},
    {"list_keyed_by_number_missing_extra_out_of_order",
     std::string(kLogin) +
         "C: STAT\nS: +OK 3 60\nC: LIST\nS: +OK\nS: 3 30\nS: 1 10\nS: 9 90\nS: 1 11\nS: .\n",
     [](Session& s) {
         // Traced: message 1 is listed twice and its first size, 10, wins; 2 and 4 are absent; 9
         // is listed, but STAT counted only 3 mails, so it is not found either. The result is "10
         // - 30 - -".
         return loginThen(s, [](Pop3Client& c) {
             std::string out;
             for (int n = 1; n <= 4; ++n) {
                 int64_t size = -1;
                 out += c.getSize(n, size) ? std::to_string(size) + " " : "- ";
             }
             int64_t size;
             out += c.getSize(9, size) ? "9" : "-";
             return out;
         });
     },
     "10 - 30 - -"},
    {"uidl_long_identifiers",
     std::string(kLogin) + "C: STAT\nS: +OK 2 60\nC: UIDL\nS: +OK\nS: 2 " + std::string(2000, 'u') +
         "\nS: 1 AbC\nS: .\n",
     [](Session& s) {
         return loginThen(s, [](Pop3Client& c) {
             std::string a, b;
             int64_t n = 0;
             // Identifiers of 2000 bytes are kept whole, and lookup by identifier is
             // case-sensitive: abc does not find AbC.
             bool ok = c.getUid(1, a) && c.getUid(2, b) && c.findByUid(std::string(2000, 'u'), n);
             bool caseSensitive = !c.findByUid("abc", n);
             return show(ok) + " " + a + format(" %zu", b.size()) + (caseSensitive ? " case" : " nocase");
         });
     },
     "ok AbC 2000 case"},
    {"uidl_refused", std::string(kLogin) + "C: STAT\nS: +OK 1 60\nC: UIDL\nS: -ERR not supported\n",
     [](Session& s) {
         return loginThen(s, [](Pop3Client& c) {
             std::string uid;
             Status ok = c.getUid(1, uid);
             // A -ERR reply is a server refusal, not a lost connection.
             return show(ok) + " " + why(ok) + (lost(ok) ? " transport" : " server");
         });
     },
     "fail -ERR not supported server"},
    {"retr_undoes_byte_stuffing",
     std::string(kLogin) + "C: STAT\nS: +OK 1 60\nC: LIST\nS: +OK\nS: 1 60\nS: .\nC: RETR 1\nS: +OK\n"
                           "S: Subject: x\nS: \nS: ..hidden\nS: ...\nS: .\n",
     [](Session& s) {
         return loginThen(s, [](Pop3Client& c) {
             std::string text;
             // Dot-unstuffing traced: ..hidden becomes .hidden, ... becomes .., the lone dot ends
             // the reply, and lines are joined with CRLF.
             Status ok = c.retrieve(1, text);
             return show(ok) + " " + text;
         });
     },
     "ok Subject: x\r\n\r\n.hidden\r\n..\r\n"},
    {"retr_unknown_number_sends_nothing",
     std::string(kLogin) + "C: STAT\nS: +OK 1 60\nC: LIST\nS: +OK\nS: 1 60\nS: .\n",
     [](Session& s) {
         return loginThen(s, [&s](Pop3Client& c) {
             std::string text;
             // Message 2 is not in the listing, so the call fails before any RETR is sent.
             Status ok = c.retrieve(2, text);
             return show(ok) +
                    " sent RETR: " + (s.server->sent().find("RETR") != std::string::npos ? "yes" : "no");
         });
     },
     "fail sent RETR: no"},
    {"top_empty_body_fails",
     std::string(kLogin) + "C: STAT\nS: +OK 1 60\nC: LIST\nS: +OK\nS: 1 60\nS: .\nC: TOP 1 1\nS: +OK\nS: .\n",
     [](Session& s) {
         return loginThen(s, [](Pop3Client& c) {
             std::string text;
             // A TOP reply with an empty header counts as a server failure, not a lost connection.
             Status ok = c.retrieveHeader(1, text);
             return show(ok) + (lost(ok) ? " transport" : " server");
         });
     },
     "fail server"},
    {"reset_in_the_middle_of_a_message",
     std::string(kLogin) +
         "C: STAT\nS: +OK 1 60\nC: LIST\nS: +OK\nS: 1 60\nS: .\nC: RETR 1\nS: +OK\nS| Subject: ha\n"
         "S: <reset>\n",
     [](Session& s) {
         return loginThen(s, [](Pop3Client& c) {
             std::string text;
             Status ok = c.retrieve(1, text);
             // After the reset, lastResponse still holds the text received so far.
             return show(ok) + " " + why(ok) + " | " + c.lastResponse();
         });
     },
     "fail connection reset by the server | +OK\r\nSubject: ha"},
    {"silence_times_out_keeping_partial_text",
     std::string(kLogin) +
         "C: STAT\nS: +OK 1 60\nC: LIST\nS: +OK\nS: 1 60\nS: .\nC: RETR 1\nS: +OK\nS| From: a\n",
     [](Session& s) {
         // A 1 s timeout, which is named in the error; the partial reply is kept in lastResponse.
         net::LoginParams p = params(1);
         if (!s.client.login(p))
             return std::string("login failed");
         std::string text;
         Status ok = s.client.retrieve(1, text);
         return show(ok) + " " + why(ok) + " | " + s.client.lastResponse();
     },
     "fail no reply for 1 s | +OK\r\nFrom: a"},
    {"gaps_after_dele_on_the_same_connection",
     std::string(kLogin) +
         "C: STAT\nS: +OK 3 60\nC: LIST\nS: +OK\nS: 1 10\nS: 2 20\nS: 3 30\nS: .\nC: DELE 1\nS: +OK\n"
         "C: STAT\nS: +OK 2 50\nC: LIST\nS: +OK\nS: 2 20\nS: 3 30\nS: .\n",
     [](Session& s) {
         return loginThen(s, [](Pop3Client& c) {
             Status del = c.deleteMessage(1);
             // resetCache makes the next lookups send STAT and LIST again. The new listing keeps
             // the old numbers, so 1 is now gone and 2 still has size 20.
             c.resetCache();
             int64_t a = -1, b = -1;
             Status one = c.getSize(1, a);
             Status two = c.getSize(2, b);
             return show(del) + " " + show(one) + " " + show(two) + format(" %lld", (long long)b);
         });
     },
     "ok fail ok 20"},
    {"quit_waits_for_ok", std::string(kLogin) + "C: QUIT\nS: +OK bye\n",
     [](Session& s) { return loginThen(s, [](Pop3Client& c) { return show(c.quitAndWait()); }); }, "ok"},
    {"quit_refused_is_a_failed_delete", std::string(kLogin) + "C: QUIT\nS: -ERR could not update\n",
     [](Session& s) {
         return loginThen(s, [](Pop3Client& c) {
             // QUIT is where the server commits deletions, so a -ERR here, or a close before any
             // reply, fails the call.
             Status ok = c.quitAndWait();
             return show(ok) + " " + why(ok);
         });
     },
     "fail -ERR could not update"},
    {"quit_closed_is_a_failed_delete", std::string(kLogin) + "C: QUIT\nS: <close>\n",
     [](Session& s) {
         return loginThen(s, [](Pop3Client& c) {
             Status ok = c.quitAndWait();
             return show(ok) + " " + why(ok);
         });
     },
     "fail connection closed by the server"},
};

// Gives gtest the case name to print instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Pop3Transcript : public ::testing::TestWithParam<Case> {};

// Each row runs with whole replies and again with the server's bytes arriving
// one at a time, so that no reply is understood only because it came in one
// piece; either way the session must run to the script's end.
TEST_P(Pop3Transcript, Scenario) {
    for (bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "one byte at a time" : "whole replies");
        Session s(GetParam().transcript);
        if (byteByByte)
            s.server->setChunk(1);
        EXPECT_EQ(GetParam().act(s), GetParam().expected);
        // unfinished() is empty only when every scripted line has been used, so a session that
        // stops early fails here.
        EXPECT_EQ(s.server->unfinished(), "");
    }
}

// Test names come from Case::name, so each name must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Pop3Transcript, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Pop3Credentials, UnsendableUserOrPasswordIsRefusedBeforeConnecting) {
    // Users containing CR, LF or NUL, or 256 bytes long, fail with code 3; such passwords fail
    // with code 4. In every row nothing connects and nothing is sent.
    struct Row {
        std::string user, password;
        int code;
    } rows[] = {{"bo\rb", "x", 3},
                {"bo\nb", "x", 3},
                {std::string("b\0b", 3), "x", 3},
                {std::string(256, 'u'), "x", 3},
                {"bob", "p\r\nQUIT", 4},
                {"bob", std::string(256, 'p'), 4}};
    for (const Row& r : rows) {
        Session s("S: +OK\n");
        net::LoginParams p = params();
        p.user = r.user;
        p.password = r.password;
        Status in = s.client.login(p);
        EXPECT_FALSE(in);
        EXPECT_EQ(code(in), r.code);
        EXPECT_EQ(s.connects, 0);
        EXPECT_EQ(s.server->sent(), "");
    }
    // The same kind of session with valid credentials logs in, so the rows above fail only because
    // of their user or password.
    Session ok(kLogin);
    net::LoginParams p = params();
    EXPECT_TRUE(succeeded(ok.client.login(p)));
}

// Pipelined and one-at-a-time header fetches give the same entries.
TEST(Pop3Headers, PipelinedMatchesOneAtATime) {
    const std::string list = "C: STAT\nS: +OK 3 60\nC: LIST\nS: +OK\nS: 1 10\nS: 2 20\nS: 3 30\nS: .\n";
    const std::string tops =
        "C: TOP 3 1\nS: +OK\nS: Subject: three\nS: .\n"
        "C: TOP 2 1\nS: -ERR gone\n"
        "C: TOP 1 1\nS: +OK\nS: Subject: one\nS: .\n";
    std::vector<std::optional<std::string>> piped, single;
    {
        // All three commands must arrive before the first reply is sent.
        const std::string batched =
            "C: TOP 3 1\\r\\nTOP 2 1\\r\\nTOP 1 1\n"
            "S: +OK\nS: Subject: three\nS: .\nS: -ERR gone\nS: +OK\nS: Subject: one\nS: .\n";
        // CAPA lists PIPELINING here, so the three TOP commands go out together; the second
        // session's CAPA lacks it, so its commands go one at a time.
        Session s(std::string(kLogin) + list + "C: CAPA\nS: +OK\nS: TOP\nS: PIPELINING\nS: .\n" + batched);
        ASSERT_TRUE(s.client.login(params()));
        ASSERT_TRUE(succeeded(s.client.retrieveHeaders({3, 2, 1}, piped)));
        // unexpected() is empty when the client sent nothing the script did not call for.
        EXPECT_EQ(s.server->unexpected(), "");
        EXPECT_EQ(s.server->unfinished(), "");
    }
    {
        Session s(std::string(kLogin) + list + "C: CAPA\nS: +OK\nS: TOP\nS: .\n" + tops);
        ASSERT_TRUE(s.client.login(params()));
        ASSERT_TRUE(succeeded(s.client.retrieveHeaders({3, 2, 1}, single)));
        EXPECT_EQ(s.server->unfinished(), "");
    }
    ASSERT_EQ(piped.size(), 3u);
    EXPECT_EQ(piped, single);
    EXPECT_EQ(piped[0].value_or("-"), "Subject: three\r\n");
    // A -ERR for one message leaves that entry empty without failing the whole call; entries
    // follow the requested order 3, 2, 1.
    EXPECT_FALSE(piped[1].has_value());
    EXPECT_EQ(piped[2].value_or("-"), "Subject: one\r\n");
}

// A RETR whose body cannot be the listed mail is a failed fetch, and the
// session goes on: the next RETR on the same connection works.
TEST(Pop3Retrieve, ImplausibleBodyFailsAndKeepsTheSession) {
    struct Row {
        const char* name;
        int64_t listed;
        std::string body;  // server lines, each "S: ..."
        // The expected error text; an empty reason means the fetch must succeed.
        std::string reason;
    } rows[] = {
        {"empty", 60, "", "empty message body"},
        {"empty_small_listed", 0, "", "empty message body"},
        {"far_shorter_than_listed", 4000, "S: Subject: x\nS: \nS: cut\n",
         "message body much shorter than its listed size (19 of 4000 bytes)"},
        {"short_but_listed_size_too_small_to_judge", 500, "S: Subject: x\n", ""},
        {"half_of_listed", 40, "S: Subject: abcdefghijklmnopq\n", ""},
    };
    // Traced for far_shorter_than_listed: the body (Subject: x, a blank line and cut) is 12 + 2 +
    // 5 = 19 bytes against 4000 listed, which fails, while a 12-byte body against 500 listed
    // passes. An empty body fails even when 0 is listed.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Session s(std::string(kLogin) +
                  format("C: STAT\nS: +OK 2 99\nC: LIST\nS: +OK\nS: 1 %lld\nS: 2 12\nS: .\n",
                         static_cast<long long>(r.listed)) +
                  "C: RETR 1\nS: +OK\n" + r.body + "S: .\nC: RETR 2\nS: +OK\nS: Subject: y\nS: .\n");
        ASSERT_TRUE(s.client.login(params()));
        std::string text;
        Status ok = s.client.retrieve(1, text);
        EXPECT_EQ(ok.ok(), r.reason.empty());
        EXPECT_EQ(why(ok), r.reason);
        // A rejected body is not a lost connection, and RETR 2 on the same session must still
        // work.
        EXPECT_FALSE(lost(ok));
        std::string next;
        EXPECT_TRUE(succeeded(s.client.retrieve(2, next)));
        EXPECT_EQ(next, "Subject: y\r\n");
        EXPECT_EQ(s.server->unfinished(), "");
    }
}

// A header far beyond any real mail is cut at the header cap, at a line end,
// and the reply is still read to its end so the next command is in step.
TEST(Pop3Headers, OversizedHeaderIsCutAndTheSessionGoesOn) {
    const std::string line = "X-Filler: " + std::string(990, 'f') + "\r\n";  // 1,002 bytes
    std::string huge;
    // 1500 lines of 1,002 bytes come to 1,503,000 bytes.
    for (size_t i = 0; i < 1500; ++i) huge += line;  // about 1.5 MB
    for (bool pipelined : {false, true}) {
        SCOPED_TRACE(pipelined ? "pipelined" : "one at a time");
        Session s(std::string(kLogin) + "C: STAT\nS: +OK 2 60\nC: LIST\nS: +OK\nS: 1 10\nS: 2 20\nS: .\n");
        if (pipelined) {
            // on() scripts the reply to the given command bytes; in the pipelined run both TOP
            // commands must arrive together.
            s.server->on("CAPA\r\n", "+OK\r\nPIPELINING\r\n.\r\n");
            s.server->on("TOP 1 1\r\nTOP 2 1\r\n", "+OK\r\n" + huge + ".\r\n+OK\r\nSubject: two\r\n.\r\n");
        } else {
            s.server->on("TOP 1 1\r\n", "+OK\r\n" + huge + ".\r\n");
            s.server->on("TOP 2 1\r\n", "+OK\r\nSubject: two\r\n.\r\n");
        }
        // Replies arrive in 7000-byte pieces.
        s.server->setChunk(7000);
        ASSERT_TRUE(s.client.login(params()));
        std::vector<std::optional<std::string>> headers;
        if (pipelined) {
            ASSERT_TRUE(succeeded(s.client.retrieveHeaders({1, 2}, headers)));
        } else {
            headers.resize(2);
            std::string a, b;
            ASSERT_TRUE(succeeded(s.client.retrieveHeader(1, a)));
            ASSERT_TRUE(succeeded(s.client.retrieveHeader(2, b)));
            headers = {a, b};
        }
        ASSERT_TRUE(headers[0].has_value());
        // Taken together, the three checks below mean the kept header is no larger than
        // kHeaderKeep, less than one line short of it, and a whole number of lines.
        EXPECT_LE(headers[0]->size(), net::kHeaderKeep);
        EXPECT_GT(headers[0]->size(), net::kHeaderKeep - line.size());
        EXPECT_EQ(headers[0]->size() % line.size(), 0u);
        EXPECT_EQ(headers[1].value_or("-"), "Subject: two\r\n");
        EXPECT_EQ(s.server->unfinished(), "");
    }
}

// Listings are parsed line by line: a mailbox of a million mails (far beyond
// one reply cap of the listing's text) loads, and only lines are capped.
TEST(Pop3Listing, MillionEntriesLoadAndLongLinesFail) {
    const int64_t count = 1'000'000;
    std::string uidl = "+OK\r\n";
    std::string list = "+OK\r\n";
    for (int64_t n = 1; n <= count; ++n) {
        // Each identifier is n*7919 written as 8 hex digits, so any entry can be recomputed for
        // the checks below.
        uidl += format("%lld id-%08llx\r\n", (long long)n, (long long)(n * 7919));
        list += format("%lld %lld\r\n", (long long)n, (long long)(1000 + n));
    }
    uidl += ".\r\n";
    list += ".\r\n";
    // The UIDL reply alone is larger than kListCap, so a client that capped the whole reply could
    // not load it.
    ASSERT_GT(uidl.size(), net::kListCap);
    Session s(std::string(kLogin) + format("C: STAT\nS: +OK %lld 1\n", (long long)count));
    s.server->on("UIDL\r\n", uidl);
    s.server->on("LIST\r\n", list);
    ASSERT_TRUE(s.client.login(params()));
    std::string uid;
    ASSERT_TRUE(succeeded(s.client.getUid(count, uid)));
    EXPECT_EQ(uid, format("id-%08llx", (long long)(count * 7919)));
    int64_t n = 0;
    ASSERT_TRUE(s.client.findByUid(format("id-%08llx", 500'000LL * 7919), n));
    EXPECT_EQ(n, 500'000);
    int64_t size = 0;
    ASSERT_TRUE(succeeded(s.client.getSize(123'456, size)));
    EXPECT_EQ(size, 1000 + 123'456);
    EXPECT_EQ(s.server->unfinished(), "");

    // The second entry carries kListLineCap identifier bytes after its number, so that line
    // exceeds the per-line cap.
    Session bad(std::string(kLogin) + "C: STAT\nS: +OK 2 1\nC: UIDL\nS: +OK\nS: 1 a\nS: 2 " +
                std::string(net::kListLineCap, 'u') + "\nS: .\n");
    ASSERT_TRUE(bad.client.login(params()));
    Status got = bad.client.getUid(1, uid);
    EXPECT_FALSE(got);
    EXPECT_EQ(why(got), format("line larger than %zu bytes", net::kListLineCap));
    // This failure counts as a lost connection, unlike a -ERR reply.
    EXPECT_TRUE(lost(got));
}

}  // namespace
}  // namespace viv
