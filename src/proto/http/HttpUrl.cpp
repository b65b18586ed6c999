/*
 * Splits absolute addresses into scheme, host, port, path and query, and rebuilds the forms needed
 * on the wire: request target, Host value and origin. It also resolves a redirect's Location
 * against the current address by relative-reference rules. parse stores the path without its
 * leading slash, and requestTarget, origin and resolveReference add the slash back. A port of -1
 * marks an unknown scheme without an explicit port.
 */
#include "proto/http/HttpUrl.h"

#include <vector>

#include "base/Strings.h"

namespace viv::http {

namespace {

// Colon and brackets are allowed so that a bracketed IPv6 host passes.
bool hostCharOk(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == ':' || c == '[' || c == ']';
}

// -1 for any other scheme; effectivePort then falls back to 80, and hostHeader never treats -1 as
// the default.
int defaultPort(std::string_view scheme) {
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    if (scheme == "ftp")
        return 21;
    return -1;
}

// Removes "." and ".." segments from an absolute path (RFC 3986 5.2.4).
std::string removeDotSegments(std::string_view path) {
    // Holds views into path; nothing is copied until the final join.
    std::vector<std::string_view> out;
    size_t pos = 0;
    bool trailingSlash = false;
    // The <= gives a path ending in "/" a last empty segment. Example "/a/b/../c/.": "" is
    // skipped, a and b are pushed, ".." pops b, c is pushed, and the final "." sets trailingSlash,
    // giving "/a/c/".
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string_view seg = path.substr(pos, slash == std::string_view::npos ? path.npos : slash - pos);
        bool last = slash == std::string_view::npos;
        if (seg == ".") {
            trailingSlash = last;
        } else if (seg == "..") {
            if (!out.empty())
                out.pop_back();
            trailingSlash = last;
        } else if (!(seg.empty() && pos == 0)) {
            out.push_back(seg);
            trailingSlash = false;
        }
        if (last)
            break;
        pos = slash + 1;
    }
    std::string r;
    for (auto seg : out) {
        r += '/';
        r += seg;
    }
    // An empty result becomes "/", e.g. "/.." gives "/".
    if (trailingSlash || r.empty())
        r += '/';
    return r;
}

// Length of a scheme ("abc:") at the start of the reference, or 0.
size_t schemeLength(std::string_view ref) {
    for (size_t i = 0; i < ref.size(); ++i) {
        char c = ref[i];
        if (c == ':')
            return i > 0 ? i : 0;
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(alpha || (i > 0 && other)))
            return 0;
    }
    return 0;
}

}  // namespace

std::optional<HttpUrl> HttpUrl::parse(std::string_view text) {
    size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0)
        return std::nullopt;
    HttpUrl u;
    u.text = std::string(text);
    // The scheme is lowercased while the host keeps its case.
    u.scheme = toLower(text.substr(0, sep));
    size_t hostStart = sep + 3;
    // The host part ends at the first '/' or '?' after "://".
    size_t slash = text.find('/', hostStart);
    size_t end = slash == std::string_view::npos ? text.size() : slash;
    size_t question = text.find('?', hostStart);
    if (question != std::string_view::npos && question < end)
        end = question;
    std::string_view hostPort = text.substr(hostStart, end - hostStart);
    // An IPv6 literal carries colons inside its brackets.
    size_t colon = std::string_view::npos;
    // For a bracketed host a port may only follow "]:"; "[::1]x" is refused.
    if (!hostPort.empty() && hostPort[0] == '[') {
        size_t close = hostPort.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':')
                return std::nullopt;
            colon = close + 1;
        }
    } else {
        colon = hostPort.find(':');
    }
    std::string_view host = hostPort.substr(0, colon);
    if (host.empty())
        return std::nullopt;
    for (char c : host)
        if (!hostCharOk(c))
            return std::nullopt;
    u.host = std::string(host);
    if (colon != std::string_view::npos) {
        std::string_view portText = hostPort.substr(colon + 1);
        // At most five digits and 1..65535, so ":0" and ":70000" are refused and the int cannot
        // overflow.
        if (portText.empty() || portText.size() > 5)
            return std::nullopt;
        int port = 0;
        for (char c : portText) {
            if (c < '0' || c > '9')
                return std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535)
            return std::nullopt;
        u.port = port;
    } else {
        u.port = defaultPort(u.scheme);
    }
    if (end < text.size())
        u.pathAndQuery = std::string(text.substr(end + (text[end] == '/' ? 1 : 0)));
    size_t q = u.pathAndQuery.find('?');
    u.path = u.pathAndQuery.substr(0, q);
    if (q != std::string::npos)
        u.query = u.pathAndQuery.substr(q + 1);
    return u;
}

int HttpUrl::effectivePort() const {
    if (port > 0)
        return port;
    // Only an unknown scheme without an explicit port reaches here.
    return scheme == "https" ? 443 : 80;
}

std::string HttpUrl::hostHeader() const {
    int def = defaultPort(scheme);
    if (port > 0 && port != def)
        return host + ":" + std::to_string(port);
    return host;
}

std::string HttpUrl::origin() const {
    return scheme + "://" + hostHeader();
}

std::string HttpUrl::requestTarget() const {
    static const char* hex = "0123456789ABCDEF";
    std::string r = "/";
    r.reserve(pathAndQuery.size() + 1);
    for (unsigned char c : pathAndQuery) {
        // Bytes up to space, DEL and every byte from 0x80 are written as %XX, e.g. a space becomes
        // "%20"; '%' itself and other printable bytes pass unchanged.
        if (c <= 0x20 || c == 0x7F || c >= 0x80) {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

std::string resolveReference(const HttpUrl& base, std::string_view reference) {
    std::string_view ref = reference;
    size_t hash = ref.find('#');
    if (hash != std::string_view::npos)
        ref = ref.substr(0, hash);
    if (reference.empty())
        return {};
    // A reference that carries its own scheme is used as it stands, minus the fragment.
    if (schemeLength(ref) > 0)
        return std::string(ref);
    // A network-path reference keeps the base's scheme.
    if (ref.starts_with("//"))
        return base.scheme + ":" + std::string(ref);
    std::string origin = base.origin();
    // Dot segments are removed from the path only; the query is appended unchanged.
    if (ref.starts_with("/")) {
        size_t q = ref.find('?');
        std::string_view p = ref.substr(0, q);
        std::string r = origin + removeDotSegments(p);
        if (q != std::string_view::npos)
            r += ref.substr(q);
        return r;
    }
    // A reference that was only a fragment resolves to the base address without it.
    if (ref.empty())
        return origin + "/" + base.pathAndQuery;
    if (ref[0] == '?')
        return origin + "/" + base.path + std::string(ref);
    // Merges with the base folder. Base path "a/b/c" and "../d?x" give folder "/a/b/", merged
    // "/a/b/../d", then "/a/d" with "?x" appended.
    std::string folder = "/" + base.path;
    folder.erase(folder.rfind('/') + 1);
    size_t q = ref.find('?');
    std::string merged = folder + std::string(ref.substr(0, q));
    std::string r = origin + removeDotSegments(merged);
    if (q != std::string_view::npos)
        r += ref.substr(q);
    return r;
}

bool isWebAddress(std::string_view text) {
    // Checks only the prefix, ignoring case; nothing after it is parsed.
    return istartsWith(text, "http://") || istartsWith(text, "https://");
}

}  // namespace viv::http
