/*
 * Checks HttpResponseParser, which takes response bytes in any number of pieces and reports
 * Incomplete, Done or Failed, while finish() marks the peer's close that ends a body with no
 * length. run() feeds each case in two pieces at every split point, so framing cannot depend on
 * where a read ends. Other tests cover header order and lookup and the limits on interim replies,
 * body size and header line length.
 */
#include <gtest/gtest.h>

#include "proto/http/HttpResponseParser.h"

namespace viv::http {
namespace {

// status and body are compared only for cases where ok is true.
struct Case {
    const char* name;
    std::string bytes;
    bool closed;  // the peer closes after the bytes
    bool ok;
    int status;
    std::string body;
};

// split may be 0 or the full length, so one of the two feeds can be empty; without closed the
// state is read as is, so a body that needs the close would stay Incomplete and fail the case.
HttpResponseParser::State run(HttpResponseParser& p, const std::string& bytes, bool closed, size_t split) {
    p.feed(std::string_view(bytes).substr(0, split));
    p.feed(std::string_view(bytes).substr(split));
    return closed ? p.finish() : p.state();
}

TEST(HttpResponseParser, FramesTheBodySplitAnywhere) {
    const std::string alpha = "abcdefghijklmnopqrstuvwxyz";
    // Bytes past Content-Length are dropped, hex-looking data is plain body unless
    // Transfer-Encoding says chunked, and 100 Continue replies are skipped before the final one.
    const Case cases[] = {
        {"content_length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, true, 200, "hello"},
        {"content_length_extra_ignored", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", false, true,
         200, "he"},
        {"until_close", "HTTP/1.0 200 OK\r\n\r\n<html>x</html>", true, true, 200, "<html>x</html>"},
        {"bare_lf_lines", "HTTP/1.1 200 OK\nA: b\n\nbody", true, true, 200, "body"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\n" + alpha + "\r\n0\r\n\r\n",
         false, true, 200, alpha},
        {"chunked_with_ext_and_trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nT: v\r\n\r\n", false,
         true, 200, "abc"},
        {"hex_body_not_chunked_without_header", "HTTP/1.1 200 OK\r\n\r\n1a\r\nxyz", true, true, 200,
         "1a\r\nxyz"},
        {"continue_then_final",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX: 2\r\nContent-Length: 1\r\n\r\nz", false, true,
         200, "z"},
        {"no_blank_line_headers_only", "HTTP/1.1 302 Found\r\nLocation: /x", true, true, 302, ""},
        {"no_content_204", "HTTP/1.1 204 No Content\r\n\r\n", false, true, 204, ""},
        {"short_content_length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, false, -1, ""},
        {"chunked_without_last_chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
         true, false, -1, ""},
        {"chunk_cut_in_middle", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", true, false,
         -1, ""},
        {"chunk_size_huge", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\n",
         false, false, -1, ""},
        {"chunk_size_over_cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4000001\r\n", false,
         false, -1, ""},
        {"chunk_bad_size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, false, -1,
         ""},
        {"chunk_data_not_followed_by_crlf",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\naXX\r\n0\r\n\r\n", false, false, -1, ""},
        {"content_length_over_cap", "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n", false, false, -1,
         ""},
        {"content_length_negative", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, false, -1, ""},
        {"no_status_line", "<html>hello</html>", true, false, -1, ""},
        {"status_too_big", "HTTP/1.1 2147483648 OK\r\n\r\n", true, false, -1, ""},
        {"status_not_number", "HTTP/1.1 2x0 OK\r\n\r\n", true, false, -1, ""},
        {"status_only_word", "HTTP/1.1\r\n\r\n", true, false, -1, ""},
        {"nothing", "", true, false, -1, ""},
        {"only_continue", "HTTP/1.1 100 Continue\r\n\r\n", true, false, -1, ""},
    };
    for (const auto& c : cases) {
        // A case of n bytes runs n + 1 times, once for each split point including both ends.
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            SCOPED_TRACE(std::string(c.name) + " split " + std::to_string(split));
            HttpResponseParser p;
            auto st = run(p, c.bytes, c.closed, split);
            ASSERT_EQ(st == HttpResponseParser::State::Done, c.ok) << p.error();
            if (!c.ok)
                continue;
            EXPECT_EQ(p.statusCode(), c.status);
            EXPECT_EQ(p.body(), c.body);
        }
    }
}

// Trailing blanks leave the status line, header names match regardless of case and with a blank
// before the colon, values are trimmed, header() returns the first match, and headers() keeps both
// cookies in arrival order.
TEST(HttpResponseParser, HeadersInArrivalOrderFirstMatchWins) {
    HttpResponseParser p;
    p.feed(
        "HTTP/1.1 200 OK  \r\nSet-Cookie: a=1\r\nset-cookie : b=2\r\nX:  spaced  \r\nContent-Length: "
        "0\r\n\r\n");
    ASSERT_EQ(p.state(), HttpResponseParser::State::Done);
    EXPECT_EQ(p.statusLine(), "HTTP/1.1 200 OK");
    ASSERT_EQ(p.headers().size(), 4u);
    EXPECT_EQ(*p.header("SET-COOKIE"), "a=1");
    EXPECT_EQ(p.headers()[1].value, "b=2");
    EXPECT_EQ(*p.header("x"), "spaced");
    EXPECT_EQ(p.header("missing"), nullptr);
}

// A thousand interim replies fail even though a valid final reply follows them.
TEST(HttpResponseParser, ThousandContinuesFail) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += "HTTP/1.1 100 Continue\r\n\r\n";
    bytes += "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    HttpResponseParser p;
    EXPECT_EQ(p.feed(bytes), HttpResponseParser::State::Failed);
}

// A body with no length, read until close, fed in 1 MiB blocks up to 80 times; feeding stops at
// the first state other than Incomplete, and the stored body must not exceed kMaxBody.
TEST(HttpResponseParser, BodyOverCapFailsWithoutHoldingIt) {
    HttpResponseParser p;
    p.feed("HTTP/1.1 200 OK\r\n\r\n");
    std::string block(1 << 20, 'x');
    HttpResponseParser::State st = p.state();
    for (int i = 0; i < 80 && st == HttpResponseParser::State::Incomplete; ++i) st = p.feed(block);
    EXPECT_EQ(st, HttpResponseParser::State::Failed);
    EXPECT_LE(p.body().size(), HttpResponseParser::kMaxBody);
}

// A header line of 100000 bytes with no line end fails before it ends.
TEST(HttpResponseParser, EndlessHeaderLineFails) {
    HttpResponseParser p;
    p.feed("HTTP/1.1 200 OK\r\nX: ");
    EXPECT_EQ(p.feed(std::string(100000, 'a')), HttpResponseParser::State::Failed);
}

}  // namespace
}  // namespace viv::http
