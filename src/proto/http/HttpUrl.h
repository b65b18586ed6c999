#pragma once
// An http or https address split into its parts, and the resolution of a
// reference (a redirect's Location, a link on a page) against the address of
// the page that carried it.
#include <optional>
#include <string>
#include <string_view>

namespace viv::http {

struct HttpUrl {
    std::string text;          // the whole address as given
    std::string scheme;        // lower-cased ("http", "https", ...)
    std::string host;          // as written, without port; an IPv6 literal keeps its brackets
    int port = -1;             // from the address, else the scheme's default (-1 when unknown)
    std::string pathAndQuery;  // everything after the host part, without the leading "/"
    std::string path;          // pathAndQuery up to its first "?"
    std::string query;         // after that "?"

    // Parses "scheme://host[:port][/path][?query]". Fails (nullopt) without
    // "://", with an empty host, a host holding anything but letters, digits
    // and "-._:[]", or a port that is not a number in 1..65535.
    static std::optional<HttpUrl> parse(std::string_view text);

    bool isHttps() const { return scheme == "https"; }
    bool isWeb() const { return scheme == "http" || scheme == "https"; }
    // The port to connect to: the given one, else 443 for https and 80 otherwise.
    int effectivePort() const;
    // "host" or "host:port" when the port is not the scheme's default.
    std::string hostHeader() const;
    // "scheme://host[:port]" as above.
    std::string origin() const;
    // "/" + pathAndQuery with blanks, control characters and bytes of 0x80 and
    // above percent-encoded (the rest, "%" included, as written).
    std::string requestTarget() const;
};

// Resolves `reference` against `base` the way a browser does (RFC 3986): a
// reference with its own scheme stands as it is; "//host/x" takes the base's
// scheme; "/x" takes the base's scheme, host and port; anything else is merged
// with the base's folder and its "." and ".." segments removed. A fragment is
// dropped. Returns the empty string for an empty reference.
std::string resolveReference(const HttpUrl& base, std::string_view reference);

// True when the text is an absolute http or https address (case-insensitive scheme).
bool isWebAddress(std::string_view text);

}  // namespace viv::http
