#pragma once
// The cookies a web site sets, kept for the requests that follow. A domain
// matches its own host and the hosts below it on a label boundary; a cookie
// without a Domain attribute goes back only to the host that set it. Secure
// cookies travel only over https; Max-Age=0 and past expiry dates delete.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace viv::http {

struct Cookie {
    std::string domain;  // lower case, no leading "."
    bool hostOnly = false;
    std::string pair;  // "name=value" as received
    std::string name;
    std::string path;  // empty: fits every path
    bool secure = false;
    int64_t expires = 0;  // UTC seconds; 0 = for the session
};

class CookieJar {
  public:
    static constexpr size_t kMaxCookies = 500;
    static constexpr size_t kMaxLine = 8192;
    static constexpr size_t kMaxPair = 4096;

    // Takes the value of one "Set-Cookie" header received from requestHost
    // (over https when secure). A cookie for another domain, a single-label
    // domain, an empty or over-long pair, or one with control characters is
    // dropped. A cookie of the same name, domain and path is replaced (the new
    // one goes last); an expired one only removes its namesake. When the jar
    // is full the oldest cookie goes. now = current UTC seconds.
    void Store(std::string_view setCookieValue, std::string_view requestHost, bool secure, int64_t now);

    // "Cookie: a=1; b=2\r\n" with every cookie that fits the host, the path
    // ("/..." without query) and the scheme, in jar order, as long as the line
    // stays within kMaxLine; the empty text when none fits.
    std::string CookieLine(std::string_view requestHost, std::string_view requestPath, bool secure,
                           int64_t now) const;

    void Clear() { cookies_.clear(); }
    const std::vector<Cookie>& cookies() const { return cookies_; }

  private:
    std::vector<Cookie> cookies_;
};

// True when `domain` (lower case, no leading ".") matches host exactly or on a
// label boundary ("x.com" matches "a.x.com", never "evilx.com").
bool domainMatches(std::string_view domain, std::string_view host);

// Parses a cookie date ("Wdy, DD Mon YYYY HH:MM:SS GMT", also with "-" between
// day, month and year, two-digit years) into UTC seconds; -1 when unreadable.
int64_t parseCookieDate(std::string_view text);

}  // namespace viv::http
