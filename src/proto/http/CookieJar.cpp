/*
 * Parses Set-Cookie values into a vector of Cookie records and builds the Cookie request line from
 * them. Store() splits the pair from its attributes, takes the expiry from Max-Age or Expires,
 * checks the domain, then replaces, deletes or appends. CookieLine() filters the same vector in
 * insertion order. That order is the only age record, and eviction relies on it.
 */
#include "proto/http/CookieJar.h"

#include <algorithm>

#include "base/Strings.h"

namespace viv::http {

namespace {

bool hasControl(std::string_view s) {
    // Bytes below 0x20 and 0x7F count, so a tab is rejected too.
    return std::any_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Counts days since 1970-01-01 with each year starting in March, so February's leap day falls at
// its end. For example, (1970,1,1) gives y=1969, era=4, yoe=369, doy=306 and doe=135080, and
// 4*146097+135080-719468 = 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

bool domainMatches(std::string_view domain, std::string_view host) {
    if (domain.empty())
        return false;
    if (iequals(domain, host))
        return true;
    // The byte before the suffix must be a dot. For "x.com", the host "a.x.com" puts a '.' at
    // index 1, while "evilx.com" puts an 'l' at index 3.
    return host.size() > domain.size() && iendsWith(host, domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

int64_t parseCookieDate(std::string_view text) {
    // Tokens split at blanks, commas and "-"; time "hh:mm:ss", day 1-31,
    // month name, year; anything else ignored (RFC 6265 5.1.1 in short).
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    int day = -1, month = -1, year = -1, hh = -1, mm = -1, ss = -1;
    size_t i = 0;
    while (i < text.size() && i < 256) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '-' || text[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == ',' || text[i] == '-' || text[i] == '\t'))
            ++i;
        std::string_view tok = text.substr(start, i - start);
        if (tok.empty())
            continue;
        // Only the first token with a colon is read as the time; one that fails the pattern is
        // still consumed.
        if (hh < 0 && tok.find(':') != std::string_view::npos) {
            int a = 0, b = 0, c = 0;
            if (std::sscanf(std::string(tok).c_str(), "%2d:%2d:%2d", &a, &b, &c) == 3) {
                hh = a, mm = b, ss = c;
            }
            continue;
        }
        // Month names match on their first three letters, so "October" works; a weekday such as
        // "Wed" matches none and is ignored further down.
        if (month < 0 && tok.size() >= 3) {
            std::string low = toLower(tok.substr(0, 3));
            for (int m = 0; m < 12; ++m)
                if (low == months[m])
                    month = m + 1;
            if (month > 0)
                continue;
        }
        if (tok[0] >= '0' && tok[0] <= '9' && tok.size() <= 4) {
            auto n = parseInt64(tok);
            if (!n)
                continue;
            // The first number of one or two digits is the day and the next number is the year: in
            // "21 Oct 15" the day is 21 and the year 15.
            if (day < 0 && tok.size() <= 2) {
                day = static_cast<int>(*n);
            } else if (year < 0) {
                year = static_cast<int>(*n);
            }
        }
    }
    // Two-digit years map 0-69 to 2000-2069 and 70-99 to 1970-1999, so "15" becomes 2015.
    if (year >= 0 && year < 70)
        year += 2000;
    else if (year >= 70 && year < 100)
        year += 1900;
    if (day < 1 || day > 31 || month < 1 || year < 1601 || hh < 0 || hh > 23 || mm > 59 || ss > 60)
        return -1;
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hh * 3600 +
           mm * 60 + ss;
}

void CookieJar::Store(std::string_view value, std::string_view requestHost, bool secure, int64_t now) {
    Cookie c;
    size_t semi = value.find(';');
    std::string_view pair = trimView(value.substr(0, semi));
    // Everything before the first ';' is the pair; an empty, over-long or control-bearing pair
    // drops the whole header.
    if (pair.empty() || pair.size() > kMaxPair || hasControl(pair))
        return;
    size_t eq = pair.find('=');
    c.pair = std::string(pair);
    c.name = std::string(eq == std::string_view::npos ? std::string_view() : trimView(pair.substr(0, eq)));
    if (eq == std::string_view::npos)
        c.name = std::string(pair);  // a bare token is a name without value
    if (c.name.empty())
        return;
    bool deleteIt = false;
    bool haveMaxAge = false;
    std::string domainAttr;
    while (semi != std::string_view::npos) {
        size_t next = value.find(';', semi + 1);
        std::string_view attr =
            trimView(value.substr(semi + 1, next == std::string_view::npos ? value.npos : next - semi - 1));
        semi = next;
        size_t aeq = attr.find('=');
        std::string_view aname = trimView(attr.substr(0, aeq));
        std::string_view aval =
            aeq == std::string_view::npos ? std::string_view() : trimView(attr.substr(aeq + 1));
        if (iequals(aname, "domain")) {
            domainAttr = toLower(aval);
        } else if (iequals(aname, "path")) {
            c.path = std::string(aval);
        } else if (iequals(aname, "secure")) {
            c.secure = true;
        } else if (iequals(aname, "max-age")) {
            // A Max-Age that does not parse is treated as absent, so a later Expires still counts.
            haveMaxAge = true;
            auto n = parseInt64(aval);
            if (!n) {
                haveMaxAge = false;
            } else if (*n <= 0) {
                deleteIt = true;
            } else {
                // Capped at 400 years of 365 days to keep now plus a huge Max-Age in range. A
                // later positive Max-Age also clears an earlier deletion.
                c.expires = now + std::min<int64_t>(*n, int64_t{400} * 86400 * 365);
                deleteIt = false;
            }
        } else if (iequals(aname, "expires") && !haveMaxAge) {
            int64_t t = parseCookieDate(aval);
            if (t >= 0) {
                if (t <= now)
                    deleteIt = true;
                else
                    c.expires = t;
            }
        }
    }
    if (hasControl(c.path))
        return;
    std::string host = toLower(requestHost);
    while (!domainAttr.empty() && domainAttr[0] == '.') domainAttr.erase(0, 1);
    if (domainAttr.empty()) {
        c.domain = host;
        c.hostOnly = true;
    } else {
        // A single-label domain ("com", "localhost") would reach every site
        // under it: only the host itself may name it.
        if (domainAttr.find('.') == std::string::npos && domainAttr != host)
            return;
        if (!domainMatches(domainAttr, host))
            return;
        c.domain = domainAttr;
        c.hostOnly = domainAttr == host;
    }
    if (c.secure && !secure)
        return;  // only a secure origin may set a Secure cookie
    auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& o) {
        return o.domain == c.domain && o.path == c.path && o.name == c.name;
    });
    // The namesake is erased before the delete check, so an expired cookie still removes it and a
    // fresh one lands at the end.
    if (same != cookies_.end())
        cookies_.erase(same);
    if (deleteIt)
        return;
    // The front holds the cookie stored longest ago, since replacements are erased and
    // re-appended.
    if (cookies_.size() >= kMaxCookies)
        cookies_.erase(cookies_.begin());
    cookies_.push_back(std::move(c));
}

std::string CookieJar::CookieLine(std::string_view requestHost, std::string_view requestPath, bool secure,
                                  int64_t now) const {
    std::string joined;
    std::string_view given = trimView(requestPath);
    std::string path = given.starts_with("/") ? std::string(given) : std::string("/").append(given);
    // 8192 - 10 leaves 8182 bytes for the pairs and their "; " separators.
    const size_t room = kMaxLine - 10;  // "Cookie: " and CRLF
    for (const Cookie& c : cookies_) {
        if (c.expires != 0 && c.expires <= now)
            continue;
        if (c.secure && !secure)
            continue;
        if (c.hostOnly ? !iequals(c.domain, requestHost) : !domainMatches(c.domain, requestHost))
            continue;
        std::string_view cpath = trimView(c.path);
        // The cookie path must be a case-insensitive prefix of the normalised request path.
        if (!cpath.empty() && !istartsWith(path, cpath))
            continue;
        size_t add = c.pair.size() + (joined.empty() ? 0 : 2);
        // A cookie that does not fit is skipped without ending the loop, so a shorter one later in
        // the jar may still be added.
        if (joined.size() + add > room)
            continue;
        if (!joined.empty())
            joined += "; ";
        joined += c.pair;
    }
    if (joined.empty())
        return {};
    return std::string("Cookie: ").append(joined).append("\r\n");
}

}  // namespace viv::http
