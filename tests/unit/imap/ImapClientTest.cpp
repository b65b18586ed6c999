// IMAP sessions against scripted servers: one named transcript per scenario.
#include <gtest/gtest.h>

#include <functional>

#include "base/Strings.h"
#include "net/ScriptedStream.h"
#include "proto/imap/ImapClient.h"

namespace viv {
namespace {

using net::ScriptedStream;

const char* kLogin =
    "S: * OK ready\n"
    "C: A001 LOGIN \"bob\" \"s3cret\"\n"
    "S: A001 OK logged in\n";

const char* kSelect =
    "C: A002 SELECT INBOX\n"
    "S: * FLAGS (\\Seen \\Deleted)\n"
    "S: * 3 EXISTS\n"
    "S: * 1 RECENT\n"
    "S: * OK [UNSEEN 2] first unseen\n"
    "S: A002 OK [READ-WRITE] Select completed (0.001 + 0.000 secs).\n";

const char* kList =
    "C: A003 FETCH 1:3 (UID RFC822.SIZE)\n"
    "S: * 2 FETCH (RFC822.SIZE 200 UID 17)\n"
    "S: * 3 EXISTS\n"
    "S: * 1 FETCH (UID 5 RFC822.SIZE 100)\n"
    "S: * 3 FETCH (UID 40 RFC822.SIZE 300)\n"
    "S: A003 OK Fetch completed (0.001 secs).\n";

net::LoginParams params(int timeout = 5) {
    net::LoginParams p;
    p.host = "127.0.0.1";
    p.port = 143;
    p.user = "bob";
    p.password = "s3cret";
    p.timeoutSeconds = timeout;
    return p;
}

struct Session {
    std::unique_ptr<ScriptedStream> server;
    ImapClient client;
    int connects = 0;
    explicit Session(const std::string& transcript)
        : server(ScriptedStream::fromTranscript(transcript)),
          client([this](const net::ConnectOptions&) -> Result<std::unique_ptr<net::Stream>> {
              ++connects;
              return std::unique_ptr<net::Stream>(std::make_unique<net::StreamRef>(*server));
          }) {}
};

std::string show(bool ok) {
    return ok ? "ok" : "fail";
}

struct Case {
    const char* name;
    std::string transcript;
    std::function<std::string(Session&)> act;
    std::string expected;
};

std::string loginThen(Session& s, const std::function<std::string(ImapClient&)>& f) {
    if (!s.client.login(params()))
        return "login failed: " + s.client.reason();
    return f(s.client);
}

std::string loginResult(Session& s, const net::LoginParams& p) {
    bool ok = s.client.login(p);
    return show(ok) + format(" code=%d ", s.client.errorCode()) + s.client.reason();
}

const Case kCases[] = {
    {"greeting_bad", "S: * BAD go away\n", [](Session& s) { return loginResult(s, params()); },
     "fail code=1 * BAD go away"},
    {"greeting_bye", "S: * BYE shutting down\n", [](Session& s) { return loginResult(s, params()); },
     "fail code=1 * BYE shutting down"},
    {"login_refused_with_server_text",
     "S: * OK\nC: A001 LOGIN \"bob\" \"s3cret\"\nS: A001 NO [AUTHENTICATIONFAILED] Authentication failed.\n",
     [](Session& s) { return loginResult(s, params()); },
     "fail code=3 A001 NO [AUTHENTICATIONFAILED] Authentication failed."},
    {"login_quotes_arguments", "S: * OK\nC: A001 LOGIN \"a\\\"b\\\\c\" \"p w\"\nS: A001 OK\n",
     [](Session& s) {
         net::LoginParams p = params();
         p.user = "a\"b\\c";
         p.password = "p w";
         return loginResult(s, p);
     },
     "ok code=0 "},
    {"select_reads_counts", std::string(kLogin) + kSelect,
     [](Session& s) {
         return loginThen(s, [](ImapClient& c) {
             int64_t n = 0;
             bool ok = c.selectInbox(n);
             return show(ok) + format(" %lld %lld %lld", (long long)n, (long long)c.recentCount(),
                                      (long long)c.firstUnseen());
         });
     },
     "ok 3 1 2"},
    {"select_absurd_count_ignored",
     std::string(kLogin) +
         "C: A002 SELECT INBOX\nS: * 99999999999999999999 EXISTS\nS: * 2 EXISTS\nS: A002 OK\n",
     [](Session& s) {
         return loginThen(s, [](ImapClient& c) {
             int64_t n = 0;
             bool ok = c.selectInbox(n);
             return show(ok) + format(" %lld", (long long)n);
         });
     },
     "ok 2"},
    {"select_without_tagged_ok", std::string(kLogin) + "C: A002 SELECT INBOX\nS: A002 NO no such mailbox\n",
     [](Session& s) {
         return loginThen(s, [](ImapClient& c) {
             int64_t n = 0;
             bool ok = c.selectInbox(n);
             return show(ok) + format(" code=%d ", c.errorCode()) + c.reason();
         });
     },
     "fail code=13 A002 NO no such mailbox"},
    {"fetch_list_keyed_by_number", std::string(kLogin) + kSelect + kList,
     [](Session& s) {
         return loginThen(s, [](ImapClient& c) {
             std::string out;
             for (int n = 1; n <= 3; ++n) {
                 std::string uid;
                 int64_t size = 0;
                 c.getUid(n, uid);
                 c.getSize(n, size);
                 out += uid + "/" + std::to_string(size) + " ";
             }
             int64_t n = 0;
             out += c.findByUid("40", n) ? std::to_string(n) : "-";
             return out;
         });
     },
     "5/100 17/200 40/300 3"},
    {"retrieve_literal_holding_a_tagged_line",
     std::string(kLogin) + kSelect + kList +
         "C: A004 FETCH 2 BODY[]\nS: * 2 FETCH (BODY[] {20}\nS| x\\r\\n)\\r\\nA004 OK fake\\r\\n\nS: )\n"
         "S: A004 OK Fetch completed (0.001 secs).\n",
     [](Session& s) {
         return loginThen(s, [](ImapClient& c) {
             std::string text;
             bool ok = c.retrieve(2, text);
             return show(ok) + " " + text;
         });
     },
     "ok x\r\n)\r\nA004 OK fake\r\n"},
    {"header_fetch_never_marks_read",
     std::string(kLogin) + kSelect + kList +
         "C: A004 FETCH 1 BODY.PEEK[HEADER]\nS: * 1 FETCH (BODY[HEADER] {12}\nS| Subject: a\\r\\n\nS: )\nS: "
         "A004 OK\n",
     [](Session& s) {
         return loginThen(s, [](ImapClient& c) {
             std::string text;
             bool ok = c.retrieveHeader(1, text);
             return show(ok) + " " + text;
         });
     },
     "ok Subject: a\r\n"},
    {"literal_longer_than_data_then_close",
     std::string(kLogin) + kSelect + kList +
         "C: A004 FETCH 1 BODY[]\nS: * 1 FETCH (BODY[] {500}\nS| short\nS: <close>\n",
     [](Session& s) {
         return loginThen(s, [](ImapClient& c) {
             std::string text;
             bool ok = c.retrieve(1, text);
             return show(ok) + " " + c.reason();
         });
     },
     "fail connection closed by the server"},
    {"fetch_beyond_the_list_sends_nothing", std::string(kLogin) + kSelect + kList,
     [](Session& s) {
         return loginThen(s, [&s](ImapClient& c) {
             std::string text;
             bool ok = c.retrieve(4, text);
             return show(ok) + (s.server->sent().find("FETCH 4") == std::string::npos ? " unsent" : " sent");
         });
     },
     "fail unsent"},
    {"ranged_header_fetch",
     std::string(kLogin) + kSelect + kList +
         "C: A004 FETCH 1:3 BODY.PEEK[HEADER]\n"
         "S: * 3 FETCH (BODY[HEADER] {3}\nS| c\\r\\n\nS: )\n"
         "S: * 1 FETCH (BODY[HEADER] {3}\nS| a\\r\\n\nS: )\n"
         "S: * 2 FETCH (BODY[HEADER] NIL)\n"
         "S: A004 OK\n",
     [](Session& s) {
         return loginThen(s, [](ImapClient& c) {
             std::vector<std::optional<std::string>> h;
             bool ok = c.retrieveHeaders({3, 2, 1}, h);
             std::string out = show(ok);
             for (auto& e : h) out += " " + (e ? *e : std::string("-"));
             return out;
         });
     },
     "ok c\r\n - a\r\n"},
    {"logout_without_store_sends_no_close", std::string(kLogin) + "C: A002 LOGOUT\n",
     [](Session& s) {
         return loginThen(s, [&s](ImapClient& c) {
             c.logout();
             return std::string(s.server->sent().find("CLOSE") == std::string::npos ? "no close" : "close");
         });
     },
     "no close"},
    {"logout_after_store_closes_first",
     std::string(kLogin) +
         "C: A002 STORE 1 +FLAGS (\\Deleted)\nS: * 1 FETCH (FLAGS (\\Deleted))\nS: A002 OK\n"
         "C: A003 CLOSE\nS: A003 OK\nC: A004 LOGOUT\nS: * BYE\nS: A004 OK\n",
     [](Session& s) {
         return loginThen(s, [&s](ImapClient& c) {
             bool ok = c.markDeleted(1);
             c.logout();
             return show(ok) + (s.server->unexpected().empty() ? " in step" : " out of step");
         });
     },
     "ok in step"},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ImapTranscript : public ::testing::TestWithParam<Case> {};

TEST_P(ImapTranscript, Scenario) {
    Session s(GetParam().transcript);
    EXPECT_EQ(GetParam().act(s), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImapTranscript, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ImapCredentials, LineBreaksAndNulAreRefusedBeforeConnecting) {
    for (std::string bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) {
        for (bool inUser : {true, false}) {
            Session s("S: * OK\n");
            net::LoginParams p = params();
            (inUser ? p.user : p.password) = bad;
            EXPECT_FALSE(s.client.login(p));
            EXPECT_EQ(s.client.errorCode(), 3);
            EXPECT_EQ(s.connects, 0);
        }
    }
}

TEST(ImapHelpers, SequenceSetAndQuoting) {
    EXPECT_EQ(sequenceSet({1, 2, 3, 5, 7, 8}), "1:3,5,7:8");
    EXPECT_EQ(sequenceSet({4}), "4");
    EXPECT_EQ(sequenceSet({}), "");
    EXPECT_EQ(imapQuoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
}

}  // namespace
}  // namespace viv
