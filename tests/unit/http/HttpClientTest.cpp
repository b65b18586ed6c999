/*
 * Drives HttpClient and PageFetcher against a fake server. Server gives the client a connector
 * that records each ConnectOptions, opens an empty request buffer, and pops the next Script. The
 * ScriptedStream built from that Script appends everything sent into the buffer and replies in
 * pieces of at most seven bytes, then fails with a close or reset error. An empty reply queue
 * makes the connector refuse, so every connection attempt adds one entry to requests. The tests
 * compare the recorded request text, connection options and the returned Status with what the
 * scripted replies should cause.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "base/CheckError.h"
#include "proto/http/HttpClient.h"
#include "proto/http/PageFetcher.h"
#include "support/StatusCheck.h"
#include "testing/TempDir.h"

namespace viv::http {
namespace {

// One scripted connection: the reply bytes, then an orderly close or a reset.
struct Script {
    // Bytes handed out by receiveSome, in order, until they run out.
    std::string reply;
    // Picks only the error text once the reply is used up; both outcomes carry kErrConnect.
    bool reset = false;
};

// Serves one Script; sent_ points at this connection's slot in Server::requests and is not owned.
class ScriptedStream : public net::Stream {
  public:
    ScriptedStream(Script s, std::string* sent) : s_(std::move(s)), sent_(sent) {}
    // Records the whole write and reports success; the timeout and stop flag are ignored.
    Status sendAll(std::string_view data, int, const std::atomic<bool>*) override {
        sent_->append(data);
        return {};
    }
    // Once every byte is handed out, each further call fails, which is how the client sees the end
    // of the reply.
    Result<size_t> receiveSome(char* buffer, size_t cap, int) override {
        if (pos_ >= s_.reply.size())
            return Error{kErrConnect, s_.reset ? "connection reset" : "connection closed by the server"};
        // Small pieces force the client to reassemble: a 20-byte reply arrives as 7, 7 and 6
        // bytes, and the fourth call returns the error.
        size_t n = std::min({cap, s_.reply.size() - pos_, size_t{7}});  // small pieces
        std::memcpy(buffer, s_.reply.data() + pos_, n);
        pos_ += n;
        return n;
    }
    void close() override {}

  private:
    Script s_;
    std::string* sent_;
    // Offset of the next reply byte to hand out.
    size_t pos_ = 0;
};

// Replies are used front to back, one per connection; requests and connects grow by one per
// connection attempt, matching by index.
struct Server {
    std::deque<Script> replies;
    std::vector<std::string> requests;
    std::vector<net::ConnectOptions> connects;

    HttpClient::Connector connector() {
        return [this](const net::ConnectOptions& o) -> Result<std::unique_ptr<net::Stream>> {
            connects.push_back(o);
            // The slot is added before the empty-queue check, so a refused connection still counts
            // as one exchange.
            requests.emplace_back();
            if (replies.empty())
                return Error{kErrConnect, "connection refused"};
            Script s = replies.front();
            replies.pop_front();
            return std::unique_ptr<net::Stream>(new ScriptedStream(s, &requests.back()));
        };
    }
};

// Builds a 200 reply whose Content-Length matches the body, with extra headers placed before it;
// ok("in") ends "Content-Length: 2\r\n\r\nin".
std::string ok(std::string body, std::string extra = "") {
    return "HTTP/1.1 200 OK\r\n" + extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}
// Builds a 302 reply with an empty body; extra headers follow Location.
std::string redirect(std::string location, std::string extra = "") {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

// After a POST, a 302 makes the next request a GET to the resolved path on the same host and port,
// carrying the cookie set by the redirect reply.
TEST(HttpClient, PostRedirectBecomesGetWithCookiesOfTheRedirect) {
    Server srv;
    srv.replies = {{redirect("/inbox", "Set-Cookie: SID=1; path=/\r\n")}, {ok("in")}};
    HttpClient c(srv.connector());
    ASSERT_TRUE(test::succeeded(c.Open("post", "http://mail.h:8080/login")));
    ASSERT_TRUE(test::succeeded(c.Send("id=a")));
    ASSERT_EQ(srv.requests.size(), 2u);
    // The method is sent uppercase though opened as "post", Host keeps the non-default port,
    // Content-Length is 4 for "id=a", and the form content type is supplied by default.
    EXPECT_EQ(srv.requests[0],
              "POST /login HTTP/1.1\r\nHost: mail.h:8080\r\nConnection: Close\r\nContent-Length: 4\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\nUser-Agent: " +
                  std::string(kUserAgent) + "\r\n\r\nid=a");
    EXPECT_TRUE(srv.requests[1].starts_with("GET /inbox HTTP/1.1\r\nHost: mail.h:8080\r\n"));
    EXPECT_NE(srv.requests[1].find("Content-Length: 0\r\n"), std::string::npos);
    EXPECT_NE(srv.requests[1].find("Cookie: SID=1\r\n"), std::string::npos);
    EXPECT_EQ(srv.connects[1].port, 8080);
    EXPECT_EQ(c.body(), "in");
    EXPECT_EQ(c.target().host, "mail.h");
}

// Every connection uses TLS; "next" against /a/b gives /a/next on port 8443, and "//other.h/x"
// keeps https, so it goes to the default port 443.
TEST(HttpClient, HttpsUsesTlsOnAnyPortAndRelativeRedirectsKeepTheScheme) {
    Server srv;
    srv.replies = {{redirect("next")}, {redirect("//other.h/x")}, {ok("done")}};
    HttpClient c(srv.connector());
    ASSERT_TRUE(test::succeeded(c.Open("GET", "https://h:8443/a/b")));
    ASSERT_TRUE(test::succeeded(c.Send(std::nullopt)));
    ASSERT_EQ(srv.connects.size(), 3u);
    for (const auto& o : srv.connects) EXPECT_TRUE(o.tls);
    EXPECT_EQ(srv.connects[1].port, 8443);
    EXPECT_TRUE(srv.requests[1].starts_with("GET /a/next HTTP/1.1\r\nHost: h:8443\r\n"));
    EXPECT_EQ(srv.connects[2].host, "other.h");
    EXPECT_EQ(srv.connects[2].port, 443);
}

// Each case runs on a fresh client; exchanges is the number of connection attempts, counted
// through requests.
TEST(HttpClient, StatusOutcomes) {
    // A failure's kind and code: the status the client gave up on (Refused),
    // the stream's code (Transport), or none (Malformed).
    struct Case {
        const char* name;
        std::vector<Script> replies;
        bool ok;
        size_t exchanges;
        ErrorKind kind = ErrorKind::Unknown;
        int code = 0;
    };
    // Ten redirects then a 200 take 11 exchanges and succeed; with eleven redirects the eleventh
    // 302 is refused after 11 exchanges and the final 200 is never read.
    std::vector<Script> tenRedirects(10, Script{redirect("/r")});
    tenRedirects.push_back({ok("x")});
    std::vector<Script> elevenRedirects(11, Script{redirect("/r")});
    elevenRedirects.push_back({ok("x")});
    const std::string unauthorized = "HTTP/1.1 401 No\r\nContent-Length: 0\r\n\r\n";
    // Alternating 401 and 302 replies, sixty in all, so the run is ended by the overall
    // kMaxExchanges cap rather than by the 401 retry or redirect limits, and it fails on a 302.
    std::vector<Script> pingPong;
    for (int i = 0; i < 30; ++i) {
        pingPong.push_back({unauthorized});
        pingPong.push_back({redirect("/again")});
    }
    const Case cases[] = {
        {"ok", {{ok("x")}}, true, 1},
        {"not_found_counts_as_success", {{"HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx"}}, true, 1},
        {"ten_redirects_followed", tenRedirects, true, 11},
        {"eleventh_redirect_fails", elevenRedirects, false, 11, ErrorKind::Refused, 302},
        {"401_retried_once", {{unauthorized}, {ok("x")}}, true, 2},
        {"second_401_fails", {{unauthorized}, {unauthorized}, {ok("x")}}, false, 2, ErrorKind::Refused, 401},
        {"407_retried_once", {{"HTTP/1.1 407 P\r\nContent-Length: 0\r\n\r\n"}, {ok("x")}}, true, 2},
        {"401_redirect_ping_pong_capped", pingPong, false, HttpClient::kMaxExchanges, ErrorKind::Refused,
         302},
        {"305_fails",
         {{"HTTP/1.1 305 Use Proxy\r\nLocation: http://proxy:3128/\r\n\r\n"}, {ok("x")}},
         false,
         1,
         ErrorKind::Refused,
         305},
        {"redirect_without_location",
         {{"HTTP/1.1 302 F\r\nContent-Length: 0\r\n\r\n"}},
         false,
         1,
         ErrorKind::Malformed},
        {"location_with_cr",
         {{"HTTP/1.1 302 F\r\nLocation: /a\rb\r\nContent-Length: 0\r\n\r\n"}, {ok("x")}},
         false,
         1,
         ErrorKind::Malformed},
        {"redirect_to_other_scheme", {{redirect("ftp://h/x")}}, false, 1, ErrorKind::Malformed},
        {"server_error",
         {{"HTTP/1.1 500 E\r\nContent-Length: 0\r\n\r\n"}},
         false,
         1,
         ErrorKind::Refused,
         500},
        {"other_1xx", {{"HTTP/1.1 101 S\r\n\r\n"}}, false, 1, ErrorKind::Refused, 101},
        {"reset_mid_body",
         {{"HTTP/1.1 200 OK\r\n\r\npartial", true}},
         false,
         1,
         ErrorKind::Transport,
         kErrConnect},
        {"short_body",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\npart"}},
         false,
         1,
         ErrorKind::Malformed},
        {"no_connection", {}, false, 1, ErrorKind::Transport, kErrConnect},
        {"no_status_line", {{"garbage\r\n\r\n"}}, false, 1, ErrorKind::Malformed},
    };
    // A new Server and client per case keeps cookies, reply queues and recorded requests from
    // leaking between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Server srv;
        // The table holds vectors while Server reads from a deque, so the scripts are copied in.
        srv.replies.assign(c.replies.begin(), c.replies.end());
        HttpClient client(srv.connector());
        ASSERT_TRUE(test::succeeded(client.Open("GET", "http://h/")));
        Status sent = client.Send(std::nullopt);
        EXPECT_EQ(sent.ok(), c.ok) << test::why(sent);
        // Kind and code are compared only when failure was both expected and seen; a wrong ok
        // value is already reported above.
        if (!c.ok && !sent.ok()) {
            EXPECT_FALSE(sent.error().text.empty());
            EXPECT_EQ(sent.error().kind, c.kind)
                << errorKindName(sent.error().kind) << ": " << test::why(sent);
            EXPECT_EQ(sent.error().code, c.code) << test::why(sent);
        }
        EXPECT_EQ(srv.requests.size(), c.exchanges);
    }
}

// Host is refused regardless of case, as are Content-Length and a value with a line break; each
// refusal is Malformed.
TEST(HttpClient, AddHeaderRefusesOwnHeadersAndLineBreaks) {
    Server srv;
    HttpClient c(srv.connector());
    ASSERT_TRUE(test::succeeded(c.Open("GET", "http://h/")));
    for (auto [name, value] : {std::pair<const char*, const char*>{"host", "x"},
                               {"Content-Length", "1"},
                               {"X-A", "1\r\nInjected: 1"}}) {
        Status added = c.AddHeader(name, value);
        ASSERT_FALSE(added) << name;
        EXPECT_EQ(added.error().kind, ErrorKind::Malformed) << name;
    }
    // A caller's Content-Type replaces the default form type and is written just before
    // User-Agent.
    EXPECT_TRUE(test::succeeded(c.AddHeader("Content-Type", "text/plain")));
    EXPECT_TRUE(test::succeeded(c.AddHeader("X-A", "1")));
    srv.replies = {{ok("")}};
    ASSERT_TRUE(test::succeeded(c.Send(std::nullopt)));
    const std::string& r = srv.requests[0];
    EXPECT_NE(r.find("Content-Type: text/plain\r\nUser-Agent:"), std::string::npos);
    EXPECT_EQ(r.find("form-urlencoded"), std::string::npos);
    EXPECT_NE(r.find("X-A: 1\r\n"), std::string::npos);
}

// Both refusals give the same "bad address" text; a blank in the path is accepted and
// percent-encoded in the request line.
TEST(HttpClient, OpenRefusesBadAddresses) {
    Server srv;
    HttpClient c(srv.connector());
    for (const char* url : {"no-scheme/x", "http://bad host/"}) {
        Status opened = c.Open("GET", url);
        ASSERT_FALSE(opened) << url;
        EXPECT_EQ(opened.error().kind, ErrorKind::Malformed) << url;
        EXPECT_EQ(opened.error().text, "bad address") << url;
    }
    EXPECT_TRUE(test::succeeded(c.Open("GET", "http://h/a b")));
    srv.replies = {{ok("")}};
    ASSERT_TRUE(test::succeeded(c.Send(std::nullopt)));
    EXPECT_TRUE(srv.requests[0].starts_with("GET /a%20b HTTP/1.1\r\n"));
}

// A stop flag already set makes Send fail as Stopped before the connector is called, so no request
// is recorded.
TEST(HttpClient, StopFlagEndsBeforeAnyExchange) {
    Server srv;
    srv.replies = {{ok("x")}};
    HttpClient c(srv.connector());
    std::atomic<bool> stop{true};
    c.setStopFlag(&stop);
    ASSERT_TRUE(test::succeeded(c.Open("GET", "http://h/")));
    Status sent = c.Send(std::nullopt);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind, ErrorKind::Stopped);
    EXPECT_TRUE(srv.requests.empty());
}

}  // namespace
}  // namespace viv::http

namespace viv::http {
namespace {

// ReadLine splits the body at LF only: "one\r\ntwo\n\nlast" gives "one\r", "two", an empty line,
// and the final unterminated "last", then nothing.
TEST(PageFetcher, FreshCookiesLinesAndSavedBody) {
    Server srv;
    srv.replies = {{ok("one\r\ntwo\n\nlast", "Set-Cookie: a=1\r\n")},
                   {ok("x")},
                   {"HTTP/1.1 404 N\r\nContent-Length: 4\r\n\r\ngone"}};
    PageFetcher f(srv.connector());
    ASSERT_TRUE(test::succeeded(f.Get("http://h/reply")));
    std::vector<std::string> lines;
    while (auto line = f.ReadLine()) lines.push_back(*line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one\r", "two", "", "last"}));
    EXPECT_FALSE(f.ReadLine());
    ASSERT_TRUE(test::succeeded(f.Post("http://h/post", "a=b")));
    // The cookie set by the first reply is not sent with the POST.
    EXPECT_EQ(srv.requests[1].find("Cookie:"), std::string::npos);  // each request starts with no cookies
    EXPECT_NE(srv.requests[1].find("\r\n\r\na=b"), std::string::npos);
    EXPECT_EQ(f.ReadLine(), "x");
    TempDir dir;
    // SaveBody writes the current body and fails when the folder does not exist.
    ASSERT_TRUE(f.SaveBody(dir.file("body")));
    EXPECT_EQ(dir.read("body"), "x");
    EXPECT_FALSE(f.SaveBody(dir.file("no/such/folder/body")));
    // A 404 still counts as a fetched page, and its status is readable through client().
    EXPECT_TRUE(test::succeeded(f.Get("http://h/missing")));  // a 404 page is still a page
    EXPECT_EQ(f.client().statusCode(), 404);
    Status bad = f.Get("not a url");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ErrorKind::Malformed);
}

}  // namespace
}  // namespace viv::http
