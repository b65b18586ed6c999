// IMAP sessions against scripted servers: one named transcript per scenario.
#include <gtest/gtest.h>

#include <functional>

#include "base/Strings.h"
#include "proto/imap/ImapClient.h"
#include "support/ScriptedStream.h"
#include "support/StatusCheck.h"

namespace viv {
namespace {

using net::ScriptedStream;

// Lines starting "S:" are what the server sends and "C:" lines what the client must send; this
// login uses tag A001.
const char* kLogin =
    "S: * OK ready\n"
    "C: A001 LOGIN \"bob\" \"s3cret\"\n"
    "S: A001 OK logged in\n";

// The SELECT reply gives 3 EXISTS, 1 RECENT and UNSEEN 2, which select_reads_counts expects as "ok
// 3 1 2".
const char* kSelect =
    "C: A002 SELECT INBOX\n"
    "S: * FLAGS (\\Seen \\Deleted)\n"
    "S: * 3 EXISTS\n"
    "S: * 1 RECENT\n"
    "S: * OK [UNSEEN 2] first unseen\n"
    "S: A002 OK [READ-WRITE] Select completed (0.001 + 0.000 secs).\n";

// The FETCH replies arrive out of order, with an unrelated EXISTS line between them and UID and
// size in either order, so the client must key its listing by message number.
const char* kList =
    "C: A003 FETCH 1:3 (UID RFC822.SIZE)\n"
    "S: * 2 FETCH (RFC822.SIZE 200 UID 17)\n"
    "S: * 3 EXISTS\n"
    "S: * 1 FETCH (UID 5 RFC822.SIZE 100)\n"
    "S: * 3 FETCH (UID 40 RFC822.SIZE 300)\n"
    "S: A003 OK Fetch completed (0.001 secs).\n";

// Credentials here match the LOGIN line of kLogin.
net::LoginParams params(int timeout = 5) {
    net::LoginParams p;
    p.host = "127.0.0.1";
    p.port = 143;
    p.user = "bob";
    p.password = "s3cret";
    p.timeoutSeconds = timeout;
    return p;
}

// server is declared before client, so it is built first and destroyed last; every connect gets a
// StreamRef to the same scripted server, and connects counts the attempts.
struct Session {
    std::unique_ptr<ScriptedStream> server;
    ImapClient client;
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

// act runs the scenario and returns a string compared whole with expected.
struct Case {
    const char* name;
    std::string transcript;
    std::function<std::string(Session&)> act;
    std::string expected;
};

// If login fails, the failure text is returned and f never runs.
std::string loginThen(Session& s, const std::function<std::string(ImapClient&)>& f) {
    if (Status in = s.client.login(params()); !in)
        return "login failed: " + in.error().text;
    return f(s.client);
}

// Success gives "ok code=0 " with empty reason text; a refused login gives, for example, "fail
// code=3 " followed by the server's tagged line.
std::string loginResult(Session& s, const net::LoginParams& p) {
    Status ok = s.client.login(p);
    return show(ok) + format(" code=%d ", code(ok)) + why(ok);
}

const Case kCases[] = {
    {"greeting_bad", "S: * BAD go away\n", [](Session& s) { return loginResult(s, params()); },
     "fail code=1 * BAD go away"},
    {"greeting_bye", "S: * BYE shutting down\n", [](Session& s) { return loginResult(s, params()); },
     "fail code=1 * BYE shutting down"},
    {"login_refused_with_server_text",
     "S: * OK\nC: A001 LOGIN \"bob\" \"s3cret\"\nS: A001 NO [AUTHENTICATIONFAILED] Authentication failed.\n"
     "C: A002 LOGOUT\n",
     [](Session& s) { return loginResult(s, params()); },
     "fail code=3 A001 NO [AUTHENTICATIONFAILED] Authentication failed."},
    {"login_quotes_arguments", "S: * OK\nC: A001 LOGIN \"a\\\"b\\\\c\" \"p w\"\nS: A001 OK\n",
     [](Session& s) {
         // The quote and backslash in the user name are escaped, and the password with a blank is
         // sent quoted.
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
             Status ok = c.selectInbox(n);
             return show(ok) + format(" %lld %lld %lld", (long long)n, (long long)c.recentCount(),
                                      (long long)c.firstUnseen());
         });
     },
     "ok 3 1 2"},
    {"select_absurd_count_fails_even_beside_a_good_one",
     std::string(kLogin) +
         "C: A002 SELECT INBOX\nS: * 99999999999999999999 EXISTS\nS: * 2 EXISTS\nS: A002 OK\n",
     [](Session& s) {
         // An unreadable count fails the SELECT even though a valid "2 EXISTS" follows, and n
         // keeps its starting 0.
         return loginThen(s, [](ImapClient& c) {
             int64_t n = 0;
             Status ok = c.selectInbox(n);
             return show(ok) + format(" %lld ", (long long)n) + why(ok);
         });
     },
     "fail 0 unreadable message count: * 99999999999999999999 EXISTS"},
    {"select_without_tagged_ok", std::string(kLogin) + "C: A002 SELECT INBOX\nS: A002 NO no such mailbox\n",
     [](Session& s) {
         // A tagged NO fails the SELECT, and the tagged line becomes the reason text.
         return loginThen(s, [](ImapClient& c) {
             int64_t n = 0;
             Status ok = c.selectInbox(n);
             return show(ok) + format(" code=%d ", code(ok)) + why(ok);
         });
     },
     "fail code=13 A002 NO no such mailbox"},
    {"fetch_list_keyed_by_number", std::string(kLogin) + kSelect + kList,
     [](Session& s) {
         // Reads each message's UID and size by number; findByUid("40") finds message 3.
         return loginThen(s, [](ImapClient& c) {
             std::string out;
             for (int n = 1; n <= 3; ++n) {
                 std::string uid;
                 int64_t size = 0;
                 (void)c.getUid(n, uid);
                 (void)c.getSize(n, size);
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
         // The literal announces 20 bytes: "x", CRLF, ")", CRLF, "A004 OK fake" and CRLF are 1 + 2
         // + 1 + 2 + 12 + 2; all of it must become the body rather than end the command.
         return loginThen(s, [](ImapClient& c) {
             std::string text;
             Status ok = c.retrieve(2, text);
             return show(ok) + " " + text;
         });
     },
     "ok x\r\n)\r\nA004 OK fake\r\n"},
    {"header_fetch_never_marks_read",
     std::string(kLogin) + kSelect + kList +
         "C: A004 FETCH 1 BODY.PEEK[HEADER]\nS: * 1 FETCH (BODY[HEADER] {12}\nS| Subject: a\\r\\n\nS: )\nS: "
         "A004 OK\n",
     [](Session& s) {
         // The transcript requires BODY.PEEK[HEADER], though the reply names BODY[HEADER].
         return loginThen(s, [](ImapClient& c) {
             std::string text;
             Status ok = c.retrieveHeader(1, text);
             return show(ok) + " " + text;
         });
     },
     "ok Subject: a\r\n"},
    {"literal_longer_than_data_then_close",
     std::string(kLogin) + kSelect + kList +
         "C: A004 FETCH 1 BODY[]\nS: * 1 FETCH (BODY[] {500}\nS| short\nS: <close>\n",
     [](Session& s) {
         // The literal announces 500 bytes but the server closes after "short", so the fetch fails
         // with the close text.
         return loginThen(s, [](ImapClient& c) {
             std::string text;
             Status ok = c.retrieve(1, text);
             return show(ok) + " " + why(ok);
         });
     },
     "fail connection closed by the server"},
    {"fetch_beyond_the_list_sends_nothing", std::string(kLogin) + kSelect + kList,
     [](Session& s) {
         // Message 4 is beyond the three listed, so the fetch fails without sending FETCH 4.
         return loginThen(s, [&s](ImapClient& c) {
             std::string text;
             Status ok = c.retrieve(4, text);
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
         // The numbers {3, 2, 1} go out as the set 1:3, and the results come back in request
         // order: 3 gives "c\r\n", 2 gives NIL shown as "-", and 1 gives "a\r\n".
         return loginThen(s, [](ImapClient& c) {
             std::vector<std::optional<std::string>> h;
             Status ok = c.retrieveHeaders({3, 2, 1}, h);
             std::string out = show(ok);
             for (auto& e : h) out += " " + (e ? *e : std::string("-"));
             return out;
         });
     },
     "ok c\r\n - a\r\n"},
    {"logout_without_store_sends_no_close", std::string(kLogin) + "C: A002 LOGOUT\n",
     [](Session& s) {
         // After only a login, logout sends LOGOUT with no CLOSE first.
         return loginThen(s, [&s](ImapClient& c) {
             (void)c.logout();
             return std::string(s.server->sent().find("CLOSE") == std::string::npos ? "no close" : "close");
         });
     },
     "no close"},
    {"logout_after_store_closes_first",
     std::string(kLogin) +
         "C: A002 STORE 1 +FLAGS (\\Deleted)\nS: * 1 FETCH (FLAGS (\\Deleted))\nS: A002 OK\n"
         "C: A003 CLOSE\nS: A003 OK\nC: A004 LOGOUT\nS: * BYE\nS: A004 OK\n",
     [](Session& s) {
         // After a STORE, logout sends CLOSE before LOGOUT; an empty unexpected() means the client
         // sent only the scripted lines.
         return loginThen(s, [&s](ImapClient& c) {
             Status ok = c.markDeleted(1);
             (void)c.logout();
             return show(ok) + (s.server->unexpected().empty() ? " in step" : " out of step");
         });
     },
     "ok in step"},
};

// gtest prints a failing parameter by its case name.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ImapTranscript : public ::testing::TestWithParam<Case> {};

// Each row runs with whole replies and again with the server's bytes arriving
// one at a time, so that no reply is understood only because it came in one
// piece; either way the session must run to the script's end.
TEST_P(ImapTranscript, Scenario) {
    for (bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "one byte at a time" : "whole replies");
        Session s(GetParam().transcript);
        // One byte per read splits every reply and literal at every possible point.
        if (byteByByte)
            s.server->setChunk(1);
        EXPECT_EQ(GetParam().act(s), GetParam().expected);
        // An empty unfinished() means the whole transcript was used, so the client sent and read
        // everything scripted.
        EXPECT_EQ(s.server->unfinished(), "");
    }
}

// Each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, ImapTranscript, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ImapCredentials, LineBreaksAndNulAreRefusedBeforeConnecting) {
    // The NUL case needs the length argument, because a plain C string would stop at the NUL; each
    // bad value is tried in both user and password, six runs in all.
    for (std::string bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) {
        for (bool inUser : {true, false}) {
            Session s("S: * OK\n");
            net::LoginParams p = params();
            (inUser ? p.user : p.password) = bad;
            Status in = s.client.login(p);
            EXPECT_FALSE(in);
            EXPECT_EQ(code(in), 3);
            // The refusal comes before the connector is called.
            EXPECT_EQ(s.connects, 0);
        }
    }
}

TEST(ImapHelpers, SequenceSetAndQuoting) {
    // Runs of consecutive numbers collapse to ranges, a lone number stays alone, and an empty list
    // gives an empty set.
    EXPECT_EQ(sequenceSet({1, 2, 3, 5, 7, 8}), "1:3,5,7:8");
    EXPECT_EQ(sequenceSet({4}), "4");
    EXPECT_EQ(sequenceSet({}), "");
    // The result is wrapped in quotes, with the inner quote and backslash escaped.
    EXPECT_EQ(imapQuoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
}

// The count of a SELECT: a missing or unreadable EXISTS is a failure (the
// size of the mailbox is unknown), never an empty mailbox.
TEST(ImapSelect, CountMustBeThereAndInRange) {
    struct Row {
        std::string lines;  // untagged lines of the SELECT reply
        bool ok;
        int64_t count;
    } rows[] = {
        {"S: * 0 EXISTS\n", true, 0},
        {"S: * 7 exists\n", true, 7},
        {"S: * 10000000 EXISTS\n", true, 10'000'000},
        {"S: * FLAGS (\\Seen)\nS: * 1 RECENT\n", false, 0},
        {"", false, 0},
        {"S: * -1 EXISTS\n", false, 0},
        {"S: * x3 EXISTS\n", false, 0},
        {"S: * 3x EXISTS\n", false, 0},
        {"S: * 10000001 EXISTS\n", false, 0},
        {"S: * 2147483648 EXISTS\n", false, 0},
        {"S: * 99999999999999999999999 EXISTS\n", false, 0},
    };
    // A lowercase "exists" is read, 10000000 is the largest count accepted, and signs, stray
    // characters and oversized numbers all fail.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lines);
        Session s(std::string(kLogin) + "C: A002 SELECT INBOX\n" + r.lines +
                  "S: A002 OK [READ-WRITE] done\n");
        ASSERT_TRUE(s.client.login(params()));
        // n starts at -1 so a successful read of 0 is distinguishable from an untouched value.
        int64_t n = -1;
        Status got = s.client.selectInbox(n);
        EXPECT_EQ(got.ok(), r.ok) << why(got);
        if (r.ok) {
            EXPECT_EQ(n, r.count);
        } else {
            // A refused count is expected not to be reported as lost(), and it must carry reason
            // text.
            EXPECT_FALSE(lost(got));
            EXPECT_FALSE(why(got).empty());
        }
        EXPECT_EQ(s.server->unfinished(), "");
    }
}

// A fetched body that cannot be the listed mail is a failed fetch; the
// session stays usable, so the next mail is fetched on the same connection.
TEST(ImapRetrieve, ImplausibleOrExpungedBodyFailsAndKeepsTheSession) {
    // A template whose %lld is replaced by each row's listed size for message 1.
    const std::string list =
        "C: A003 FETCH 1:2 (UID RFC822.SIZE)\n"
        "S: * 1 FETCH (UID 5 RFC822.SIZE %lld)\n"
        "S: * 2 FETCH (UID 6 RFC822.SIZE 12)\n"
        "S: A003 OK\n";
    // An empty reason means the fetch must succeed.
    struct Row {
        const char* name;
        int64_t listed;
        std::string reply;  // the server's lines for FETCH 1 BODY[]
        std::string reason;
    } rows[] = {
        {"quoted_empty", 60, "S: * 1 FETCH (BODY[] \"\")\nS: A004 OK\n", "empty message body"},
        {"nil", 60, "S: * 1 FETCH (BODY[] NIL)\nS: A004 OK\n", "empty message body"},
        {"empty_literal", 60, "S: * 1 FETCH (BODY[] {0}\nS: )\nS: A004 OK\n", "empty message body"},
        {"expunged_elsewhere", 60,
         "S: * 1 FETCH (BODY[] NIL)\nS: A004 OK [EXPUNGEISSUED] Some of the requested messages no longer "
         "exist\n",
         "the mail was expunged by another session"},
        {"expunged_refused", 60,
         "S: A004 NO [EXPUNGEISSUED] Some of the requested messages no longer exist\n",
         "the mail was expunged by another session"},
        {"far_shorter_than_listed", 5000, "S: * 1 FETCH (BODY[] {12}\nS: Subject: x\nS: )\nS: A004 OK\n",
         "message body much shorter than its listed size (12 of 5000 bytes)"},
        {"plausible", 20, "S: * 1 FETCH (BODY[] {12}\nS: Subject: x\nS: )\nS: A004 OK\n", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The mailbox is cut to two messages to match the two-line listing; "* 3 EXISTS" is
        // exactly 10 characters.
        std::string select = std::string(kSelect);
        select.replace(select.find("* 3 EXISTS"), 10, "* 2 EXISTS");
        Session s(std::string(kLogin) + select + format(list.c_str(), static_cast<long long>(r.listed)) +
                  "C: A004 FETCH 1 BODY[]\n" + r.reply +
                  "C: A005 FETCH 2 BODY[]\nS: * 2 FETCH (BODY[] {10}\nS: Subject: y)\nS: A005 OK\n");
        ASSERT_TRUE(s.client.login(params()));
        std::string text;
        Status ok = s.client.retrieve(1, text);
        EXPECT_EQ(ok.ok(), r.reason.empty()) << why(ok);
        EXPECT_EQ(why(ok), r.reason);
        EXPECT_FALSE(lost(ok));
        std::string next;
        // The next fetch, tagged A005, still runs on the same scripted session after the failed
        // one.
        EXPECT_TRUE(succeeded(s.client.retrieve(2, next)));
        EXPECT_EQ(next, "Subject: y");
        EXPECT_EQ(s.server->unfinished(), "");
    }
}

// The UID listing is parsed response by response: far more than one
// reply cap of text loads, and a header beyond the header cap is cut.
TEST(ImapListing, LargeListingLoadsAndOversizedHeaderIsCut) {
    // Message n has UID n + 10 and size n % 977, so any entry can be checked by arithmetic.
    const int64_t count = 300'000;
    std::string fetch;
    for (int64_t n = 1; n <= count; ++n)
        fetch += format("* %lld FETCH (UID %lld RFC822.SIZE %lld)\r\n", (long long)n, (long long)(n + 10),
                        (long long)(n % 977));
    fetch += "A003 OK Fetch completed.\r\n";
    // The listing must exceed kListCap, so it cannot load if the whole reply is held against that
    // cap.
    ASSERT_GT(fetch.size(), net::kListCap);
    Session s(std::string(kLogin) +
              format("C: A002 SELECT INBOX\nS: * %lld EXISTS\nS: A002 OK\n", (long long)count));
    // Answers that exact FETCH command with the whole listing at once.
    s.server->on(format("A003 FETCH 1:%lld (UID RFC822.SIZE)\r\n", (long long)count), fetch);
    // A header literal 300000 bytes longer than kHeaderKeep.
    const std::string huge(net::kHeaderKeep + 300'000, 'h');
    s.server->on("A004 FETCH 7 BODY.PEEK[HEADER]\r\n",
                 format("* 7 FETCH (BODY[HEADER] {%zu}\r\n", huge.size()) + huge + ")\r\nA004 OK\r\n");
    s.server->on("A005 FETCH 8 BODY.PEEK[HEADER]\r\n", "* 8 FETCH (BODY[HEADER] {4}\r\nA: b)\r\nA005 OK\r\n");
    ASSERT_TRUE(s.client.login(params()));
    int64_t n = 0, size = 0;
    std::string uid;
    // UID 250010 belongs to message 250000, since UIDs are numbers plus 10.
    ASSERT_TRUE(succeeded(s.client.findByUid("250010", n)));
    EXPECT_EQ(n, 250'000);
    ASSERT_TRUE(s.client.getUid(count, uid));
    EXPECT_EQ(uid, std::to_string(count + 10));
    // Message 1000 was listed with size 1000 % 977, which is 23.
    ASSERT_TRUE(s.client.getSize(1000, size));
    EXPECT_EQ(size, 1000 % 977);
    std::string header;
    ASSERT_TRUE(succeeded(s.client.retrieveHeader(7, header)));
    // Only the first kHeaderKeep bytes of the header are kept.
    EXPECT_EQ(header.size(), net::kHeaderKeep);
    // The rest of the oversized literal was read, so the next reply is in step.
    ASSERT_TRUE(succeeded(s.client.retrieveHeader(8, header)));
    EXPECT_EQ(header, "A: b");
    EXPECT_EQ(s.server->unfinished(), "");
}

}  // namespace
}  // namespace viv
