/*
 * Filters HTML for display by fixed rules. sanitizeHtml copies the text between tags and drops
 * comments and declarations. It removes listed elements with their content, as well as meta
 * refresh tags. It rebuilds every other tag from the attributes that parseAttributes gathers,
 * leaves out those that isDangerousAttribute flags, and re-quotes the rest through
 * appendQuotedAttribute. schemeView reduces a value to the form in which its URL scheme is
 * compared.
 */
#include "mail/mime/HtmlSanitizer.h"

#include <vector>

#include "base/Strings.h"

namespace viv::mime {

namespace {

// name points into the input html, so an Attribute must not outlive that input.
struct Attribute {
    std::string_view name;
    std::string value;
    bool hasValue = false;
};

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == ':' || c == '_';
}

bool isBlank(char c) {
    // '/' counts as a separator, so "<img/src=x>" still yields src, and a "/" just before '>'
    // vanishes.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '/';
}

bool isDroppedElement(std::string_view name) {
    for (const char* n : {"script", "iframe", "frame", "frameset", "object", "embed", "applet"})
        if (iequals(name, n))
            return true;
    return false;
}

// These elements have no end tag, so only the tag itself is removed.
bool hasNoContent(std::string_view name) {
    return iequals(name, "embed") || iequals(name, "frame");
}

// The value as a browser would read a URL scheme: numeric and a few named
// entities undone, blanks and control bytes removed, lower case.
std::string schemeView(std::string_view v) {
    std::string out;
    // Output stops at 64 bytes, since only a prefix of it is compared.
    for (size_t i = 0; i < v.size() && out.size() < 64; ++i) {
        char c = v[i];
        if (c == '&') {
            size_t semi = v.find(';', i);
            size_t end = semi == std::string_view::npos ? v.size() : semi;
            std::string_view entity = v.substr(i + 1, end - i - 1);
            if (!entity.empty() && entity[0] == '#') {
                long code = 0;
                bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
                for (size_t k = hex ? 2 : 1; k < entity.size() && k < 12; ++k) {
                    char d = entity[k];
                    int digit = (d >= '0' && d <= '9')          ? d - '0'
                                : hex && (d >= 'a' && d <= 'f') ? d - 'a' + 10
                                : hex && (d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                                : -1;
                    if (digit < 0)
                        break;
                    code = code * (hex ? 16 : 10) + digit;
                }
                // A code of 0, or of 128 and above, becomes '?'. Both "&#106;avascript:" and
                // "&#x6A;avascript:" yield "javascript:".
                c = code > 0 && code < 128 ? static_cast<char>(code) : '?';
                i = semi == std::string_view::npos ? i + entity.size() : semi;
            } else if (iequals(entity, "colon")) {
                c = ':';
                i = end;
            } else if (iequals(entity, "tab") || iequals(entity, "newline")) {
                // "&Tab;" and "&NewLine;" vanish; any other entity leaves its '&' and its letters
                // in place.
                i = end;
                continue;
            }
        }
        // Blanks and control bytes are dropped, so "java\tscript:" and " javascript:" match as
        // well.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            continue;
        out.push_back(asciiLower(c));
    }
    return out;
}

bool isDangerousAttribute(const Attribute& a) {
    // Any attribute whose name starts with "on", in any case, is dropped, even when it has no
    // value.
    if (a.name.size() >= 2 && asciiLower(a.name[0]) == 'o' && asciiLower(a.name[1]) == 'n')
        return true;
    if (!a.hasValue)
        return false;
    std::string scheme = schemeView(a.value);
    if (scheme.starts_with("javascript:") || scheme.starts_with("vbscript:") ||
        scheme.starts_with("livescript:") || scheme.starts_with("data:"))
        return true;
    // A style value is searched in lower case as written, with its entities not undone.
    if (iequals(a.name, "style")) {
        std::string lower = toLower(a.value);
        if (lower.find("expression") != std::string::npos || lower.find("javascript:") != std::string::npos ||
            lower.find("url(") != std::string::npos)
            return true;
    }
    return false;
}

// Parses attributes in html[pos, tag end); returns the index of the closing
// '>' (or the size when the tag never closes).
size_t parseAttributes(std::string_view html, size_t pos, std::vector<Attribute>& attrs) {
    const size_t n = html.size();
    while (pos < n) {
        while (pos < n && isBlank(html[pos])) ++pos;
        if (pos >= n || html[pos] == '>')
            return pos;
        size_t nameStart = pos;
        while (pos < n && !isBlank(html[pos]) && html[pos] != '>' && html[pos] != '=') ++pos;
        Attribute a;
        a.name = html.substr(nameStart, pos - nameStart);
        size_t look = pos;
        while (look < n &&
               (html[look] == ' ' || html[look] == '\t' || html[look] == '\r' || html[look] == '\n'))
            ++look;
        // White space other than '/' and form feed may stand on either side of '='.
        if (look < n && html[look] == '=') {
            pos = look + 1;
            while (pos < n &&
                   (html[pos] == ' ' || html[pos] == '\t' || html[pos] == '\r' || html[pos] == '\n'))
                ++pos;
            a.hasValue = true;
            // A quoted value runs to the same quote, even past '>'. An unclosed quote takes the
            // rest of the input, and the tag then counts as never closing.
            if (pos < n && (html[pos] == '"' || html[pos] == '\'')) {
                char q = html[pos++];
                size_t end = html.find(q, pos);
                if (end == std::string_view::npos)
                    end = n;
                a.value = std::string(html.substr(pos, end - pos));
                pos = end < n ? end + 1 : n;
            } else {
                size_t start = pos;
                while (pos < n && html[pos] != ' ' && html[pos] != '\t' && html[pos] != '\r' &&
                       html[pos] != '\n' && html[pos] != '>')
                    ++pos;
                a.value = std::string(html.substr(start, pos - start));
            }
        }
        // An empty name, as in a stray "=value", is parsed but not kept.
        if (!a.name.empty())
            attrs.push_back(std::move(a));
    }
    return n;
}

void appendQuotedAttribute(std::string& out, const Attribute& a) {
    out.push_back(' ');
    out.append(a.name);
    if (!a.hasValue)
        return;
    out.append("=\"");
    // Every value is written back in double quotes with '"' as &quot;; other bytes, entities
    // included, stay as parsed.
    for (char c : a.value) {
        if (c == '"')
            out.append("&quot;");
        else
            out.push_back(c);
    }
    out.push_back('"');
}

bool isMetaRefresh(const std::vector<Attribute>& attrs) {
    for (const Attribute& a : attrs)
        if (iequals(a.name, "http-equiv") && iequals(trimView(a.value), "refresh"))
            return true;
    return false;
}

}  // namespace

std::string sanitizeHtml(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    const size_t n = html.size();
    size_t i = 0;
    std::vector<Attribute> attrs;
    while (i < n) {
        size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, lt - i));
        // An unterminated comment drops the rest of the input.
        if (html.substr(lt, 4) == "<!--") {
            size_t end = html.find("-->", lt + 4);
            i = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        size_t p = lt + 1;
        bool closing = p < n && html[p] == '/';
        if (closing)
            ++p;
        size_t nameStart = p;
        while (p < n && isNameChar(html[p])) ++p;
        // Names are made only of letters, digits, '-', ':' and '_', and keep their case in the
        // output.
        std::string_view name = html.substr(nameStart, p - nameStart);
        if (name.empty()) {
            // Not a tag ("a < b", "<!DOCTYPE", "<?xml"): declarations are dropped, a bare "<" kept as text.
            if (p < n && (html[p] == '!' || html[p] == '?')) {
                size_t end = html.find('>', p);
                i = end == std::string_view::npos ? n : end + 1;
            } else {
                out.append("&lt;");
                i = lt + 1;
            }
            continue;
        }
        attrs.clear();
        size_t tagEnd = parseAttributes(html, p, attrs);
        if (tagEnd >= n)
            break;  // a tag that never closes is dropped with the rest
        i = tagEnd + 1;
        if (isDroppedElement(name)) {
            // Skips to the first case-insensitive "</name" and past its '>'; without one the rest
            // of the input is dropped. Closing tags of these elements are dropped too.
            if (!closing && !hasNoContent(name)) {
                std::string endTag = "</" + std::string(name);
                size_t close = ifind(html, endTag, i);
                if (close == std::string_view::npos) {
                    i = n;
                } else {
                    size_t gt = html.find('>', close);
                    i = gt == std::string_view::npos ? n : gt + 1;
                }
            }
            continue;
        }
        // A meta tag whose http-equiv is refresh is left out whole.
        if (iequals(name, "meta") && isMetaRefresh(attrs))
            continue;
        // The tag is rebuilt from the parsed name and attributes, so anything else between the
        // name and '>' is not written.
        out.push_back('<');
        if (closing)
            out.push_back('/');
        out.append(name);
        for (const Attribute& a : attrs)
            if (!isDangerousAttribute(a))
                appendQuotedAttribute(out, a);
        out.push_back('>');
    }
    return out;
}

}  // namespace viv::mime
