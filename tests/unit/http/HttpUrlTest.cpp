/*
 * Checks HttpUrl: parse splits a URL into host, port and pathAndQuery, which is stored without its
 * leading slash, fills in the default port for the scheme and returns nothing for refused input.
 * hostHeader leaves out a default port, requestTarget percent-encodes what cannot go in a request
 * line, and resolveReference joins a reference to a base URL.
 */
#include <gtest/gtest.h>

#include "proto/http/HttpUrl.h"

namespace viv::http {
namespace {

// host, port, pathAndQuery and hostHeader are compared only when ok is true.
struct ParseCase {
    const char* name;
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* pathAndQuery;
    const char* hostHeader;
};

TEST(HttpUrl, ParsesTheParts) {
    // An IPv6 host keeps its brackets in both host and hostHeader, and a query directly after the
    // host is kept without a slash.
    const ParseCase cases[] = {
        {"port_and_query", "http://host:8080/a/b?x=1", true, "host", 8080, "a/b?x=1", "host:8080"},
        {"default_http", "http://host/login", true, "host", 80, "login", "host"},
        {"https_default", "https://host/login", true, "host", 443, "login", "host"},
        {"https_other_port", "https://host:8443/", true, "host", 8443, "", "host:8443"},
        {"query_before_slash", "http://h?x=1", true, "h", 80, "?x=1", "h"},
        {"no_path", "http://h", true, "h", 80, "", "h"},
        {"ipv6", "http://[::1]:81/x", true, "[::1]", 81, "x", "[::1]:81"},
        {"no_scheme_sep", "host/x", false, "", 0, "", ""},
        {"empty_host", "http:///x", false, "", 0, "", ""},
        {"host_with_blank", "http://a b/x", false, "", 0, "", ""},
        {"host_with_at", "http://u@h/x", false, "", 0, "", ""},
        {"port_not_number", "http://h:8x/", false, "", 0, "", ""},
        {"port_too_big", "http://h:65536/", false, "", 0, "", ""},
        {"port_zero", "http://h:0/", false, "", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto u = HttpUrl::parse(c.url);
        ASSERT_EQ(u.has_value(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(u->host, c.host);
        EXPECT_EQ(u->effectivePort(), c.port);
        EXPECT_EQ(u->pathAndQuery, c.pathAndQuery);
        EXPECT_EQ(u->hostHeader(), c.hostHeader);
    }
}

TEST(HttpUrl, RequestTargetEncodesBlanksControlsAndHighBytes) {
    // The leading slash is added, a blank, a control byte and a high byte are encoded, and the
    // existing %41 stays as it is.
    auto u = HttpUrl::parse("http://h/a b?q=\x01\xE9%41");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->requestTarget(), "/a%20b?q=%01%E9%41");
}

TEST(HttpUrl, ResolvesReferencesAgainstTheBase) {
    struct Case {
        const char* base;
        const char* ref;
        const char* want;
    } cases[] = {
        {"https://h:8443/a/b?x", "/inbox", "https://h:8443/inbox"},
        {"https://h/a/b", "//evil/x", "https://evil/x"},
        {"https://h/a/b", "c?p=2", "https://h/a/c?p=2"},
        {"https://h/a/b", "./c", "https://h/a/c"},
        {"https://h/a/b/c", "../d", "https://h/a/d"},
        {"http://h/a/b", "../../../d", "http://h/d"},
        {"http://h/a", "http://o/x", "http://o/x"},
        {"http://h/a", "javascript:alert(1)", "javascript:alert(1)"},
        {"http://h/a/b?x=1", "?y=2", "http://h/a/b?y=2"},
        {"http://h/list", "page.html#top", "http://h/page.html"},
        {"http://h", "x", "http://h/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.ref);
        auto b = HttpUrl::parse(c.base);
        ASSERT_TRUE(b);
        EXPECT_EQ(resolveReference(*b, c.ref), c.want);
    }
}

}  // namespace
}  // namespace viv::http
