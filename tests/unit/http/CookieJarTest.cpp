/*
 * Table-driven tests of CookieJar. Store takes a Set-Cookie value together with the sending host,
 * whether the connection was secure, and the current time. CookieLine builds the "Cookie: ...\r\n"
 * header for a host, path and scheme at a given time, or returns an empty string when no cookie
 * matches. A fixed clock keeps expiry checks repeatable, and further tests cover the count and
 * length caps and date parsing.
 */
#include <gtest/gtest.h>

#include "proto/http/CookieJar.h"

namespace viv::http {
namespace {

// Fixed current time in seconds since the epoch, passed to every Store and CookieLine call.
constexpr int64_t kNow = 1700000000;

// One Store call: the header value, the host it came from, and whether the connection was secure.
struct Set {
    const char* value;
    const char* host;
    bool secure = false;
};

struct Case {
    const char* name;
    std::vector<Set> sets;
    const char* host;
    const char* path;
    bool secure;
    const char* want;
};

TEST(CookieJar, StoresAndSendsByDomainPathAndScheme) {
    // A domain must match on a label boundary: x.com covers w.x.com and x.com, but not evilx.com.
    // Single-label domains are refused, host-only cookies go to that host only, and host names
    // compare without case. A replaced cookie moves to the end of the line. Path prefixes ignore
    // case. Secure cookies are accepted only when set over HTTPS and are sent only over HTTPS.
    const Case cases[] = {
        {"dot_domain_to_subhost",
         {{"SID=abc; path=/; domain=.mail.h", "web.mail.h"}},
         "web.mail.h",
         "/inbox",
         false,
         "Cookie: SID=abc\r\n"},
        {"other_domain_dropped", {{"SID=abc; domain=other.h", "mail.h"}}, "mail.h", "/", false, ""},
        {"suffix_not_label_boundary", {{"a=1; domain=x.com", "evilx.com"}}, "evilx.com", "/", false, ""},
        {"never_sent_to_evil_suffix", {{"a=1; domain=x.com", "w.x.com"}}, "evilx.com", "/", false, ""},
        {"sent_to_parent_domain_itself",
         {{"a=1; domain=x.com", "w.x.com"}},
         "x.com",
         "/",
         false,
         "Cookie: a=1\r\n"},
        {"single_label_domain_refused", {{"a=1; domain=com", "w.x.com"}}, "w.x.com", "/", false, ""},
        {"host_only_not_to_subhost", {{"a=1", "x.com"}}, "w.x.com", "/", false, ""},
        {"host_only_to_host", {{"a=1", "localhost"}}, "LOCALHOST", "/", false, "Cookie: a=1\r\n"},
        {"replaced_same_name", {{"a=1", "h.x"}, {"a=2", "h.x"}}, "h.x", "/", false, "Cookie: a=2\r\n"},
        {"replacement_goes_last",
         {{"a=1", "h.x"}, {"b=1", "h.x"}, {"a=2", "h.x"}},
         "h.x",
         "/",
         false,
         "Cookie: b=1; a=2\r\n"},
        {"path_prefix_case_insensitive",
         {{"a=1; path=/mail", "h.x"}},
         "h.x",
         "/MAIL/list",
         false,
         "Cookie: a=1\r\n"},
        {"path_not_matching", {{"a=1; path=/mail", "h.x"}}, "h.x", "/index", false, ""},
        {"two_paths",
         {{"a=1; path=/", "h.x"}, {"b=2; path=/x", "h.x"}},
         "h.x",
         "/x/y",
         false,
         "Cookie: a=1; b=2\r\n"},
        {"max_age_zero_deletes", {{"x=1", "h.x"}, {"x=1; Max-Age=0", "h.x"}}, "h.x", "/", false, ""},
        {"past_expiry_deletes",
         {{"x=1", "h.x"}, {"x=1; expires=Thu, 01 Jan 1970 00:00:00 GMT", "h.x"}},
         "h.x",
         "/",
         false,
         ""},
        {"future_expiry_kept",
         {{"x=1; expires=Fri, 01-Jan-2100 00:00:00 GMT", "h.x"}},
         "h.x",
         "/",
         false,
         "Cookie: x=1\r\n"},
        {"secure_not_over_http", {{"s=1; Secure", "h.x", true}}, "h.x", "/", false, ""},
        {"secure_over_https", {{"s=1; Secure", "h.x", true}}, "h.x", "/", true, "Cookie: s=1\r\n"},
        {"secure_set_over_http_refused", {{"s=1; Secure", "h.x", false}}, "h.x", "/", true, ""},
        {"control_char_dropped", {{"a=1\x01", "h.x"}}, "h.x", "/", false, ""},
        {"empty_pair_dropped", {{"; path=/", "h.x"}}, "h.x", "/", false, ""},
        {"no_cookie_no_line", {}, "h.x", "/", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CookieJar jar;
        // Each case starts from an empty jar, and its sets are applied in order, so a later set
        // can replace or delete an earlier one.
        for (const auto& s : c.sets) jar.Store(s.value, s.host, s.secure, kNow);
        EXPECT_EQ(jar.CookieLine(c.host, c.path, c.secure, kNow), c.want);
    }
}

TEST(CookieJar, MaxAgeExpiresLater) {
    CookieJar jar;
    // Stored at kNow with Max-Age=60, the cookie is still sent at kNow + 59 and is gone at kNow +
    // 60.
    jar.Store("a=1; Max-Age=60", "h.x", false, kNow);
    EXPECT_EQ(jar.CookieLine("h.x", "/", false, kNow + 59), "Cookie: a=1\r\n");
    EXPECT_EQ(jar.CookieLine("h.x", "/", false, kNow + 60), "");
}

TEST(CookieJar, IsCappedInCountAndLineLength) {
    CookieJar jar;
    for (int i = 0; i < 600; ++i) jar.Store("c" + std::to_string(i) + "=v", "h.x", false, kNow);
    EXPECT_EQ(jar.cookies().size(), CookieJar::kMaxCookies);
    // After 600 stores, c100 is first, so the oldest 100 were dropped; that matches a cap of 500.
    EXPECT_EQ(jar.cookies().front().name, "c100");  // the oldest went first
    CookieJar big;
    for (int i = 0; i < 10; ++i)
        big.Store("k" + std::to_string(i) + "=" + std::string(2000, 'x'), "h.x", false, kNow);
    // Ten 2000-byte values exceed kMaxLine. The line stays within the cap and still contains the
    // first cookie.
    std::string line = big.CookieLine("h.x", "/", false, kNow);
    EXPECT_LE(line.size(), CookieJar::kMaxLine);
    EXPECT_NE(line.find("k0="), std::string::npos);
}

TEST(CookieJar, ParsesCookieDates) {
    EXPECT_EQ(parseCookieDate("Thu, 01 Jan 1970 00:00:01 GMT"), 1);
    // A two-digit year is read as 1994 here, giving 784111777 seconds. Text that is not a date
    // gives -1.
    EXPECT_EQ(parseCookieDate("Sun, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(parseCookieDate("garbage"), -1);
}

}  // namespace
}  // namespace viv::http
