/*
 * Keeps a header as an ordered list of fields, looked up by name with case ignored and the first
 * match winning. Parameters are found by scanning a field value after its first ';', so
 * setParameter rewrites only the span it finds and leaves the rest as written. storeHeader writes
 * each field through the coder its name selects and ends with a blank line. load reads fields up
 * to the first empty line, joins continuation lines, and returns where the content starts.
 */
#include "mail/mime/MimeHeader.h"

#include <algorithm>
#include <cstring>

#include "base/Strings.h"
#include "mail/mime/MimeBoundary.h"
#include "mail/mime/MimeChars.h"
#include "mail/mime/MimeTypeTable.h"

namespace viv::mime {

namespace {

struct ParamSpan {
    size_t start = std::string::npos;  // of the value text, quotes included
    size_t length = 0;
};

// Where a parameter's value lies in a field value. A quoted value runs to the
// closing quote (or to the end when it is missing), honouring quoted pairs.
ParamSpan findParameter(std::string_view v, std::string_view param) {
    // Parameters exist only after a ';', so with none, or with an empty name, nothing is found.
    size_t pos = v.find(';');
    if (pos == std::string_view::npos || param.empty())
        return {};
    while (pos < v.size()) {
        while (pos < v.size() && (isMimeWhite(v[pos]) || v[pos] == ';')) ++pos;
        if (pos >= v.size())
            break;
        size_t eq = v.find('=', pos);
        if (eq == std::string_view::npos)
            break;
        // The name must be followed by white space or '=', so a lookup of "name" does not stop at
        // "names=x".
        bool match = v.size() - pos > param.size() && istartsWith(v.substr(pos), param) &&
                     (isMimeWhite(v[pos + param.size()]) || v[pos + param.size()] == '=');
        size_t start = eq + 1;
        while (start < v.size() && isMimeWhite(v[start])) ++start;
        size_t end = start;
        // A quoted value is skipped as a whole, so in `a; x="p;q"; name=y` the ';' inside the
        // quotes does not start a parameter.
        if (end < v.size() && v[end] == '"') {
            ++end;
            while (end < v.size() && v[end] != '"') end += (v[end] == '\\' && end + 1 < v.size()) ? 2 : 1;
            if (end < v.size())
                ++end;
        } else {
            while (end < v.size() && !isMimeWhite(v[end]) && v[end] != ';') ++end;
        }
        if (match)
            return {start, end - start};
        pos = end;
    }
    return {};
}

std::string unquote(std::string_view s) {
    if (s.empty() || s[0] != '"')
        return std::string(s);
    s.remove_prefix(1);
    // The closing quote is dropped unless a backslash escapes it. Each backslash pair then becomes
    // its second byte, which undoes quote().
    if (!s.empty() && s.back() == '"' && (s.size() < 2 || s[s.size() - 2] != '\\'))
        s.remove_suffix(1);
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size())
            ++i;
        r.push_back(s[i]);
    }
    return r;
}

std::string quote(std::string_view s) {
    std::string r = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            r.push_back('\\');
        r.push_back(c);
    }
    r.push_back('"');
    return r;
}

// End of the line starting at pos: index of its LF, or text.size().
size_t lineEnd(std::string_view text, size_t pos) {
    const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
    return lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
}

}  // namespace

const MimeField* MimeHeader::findField(std::string_view name) const {
    for (const MimeField& f : fields_)
        if (iequals(f.name, name))
            return &f;
    return nullptr;
}

MimeField* MimeHeader::findField(std::string_view name) {
    for (MimeField& f : fields_)
        if (iequals(f.name, name))
            return &f;
    return nullptr;
}

std::string MimeHeader::fieldValue(std::string_view name) const {
    const MimeField* f = findField(name);
    return f ? f->value : std::string();
}

void MimeHeader::setField(std::string_view name, std::string_view value, std::string_view charset) {
    MimeField* f = findField(name);
    if (!f)
        f = &fields_.emplace_back();
    f->name = std::string(name);
    f->value = std::string(value);
    f->charset = std::string(charset);
    f->valueInCharset = false;
}

std::optional<std::string> MimeHeader::getParameter(std::string_view fieldName,
                                                    std::string_view paramName) const {
    const MimeField* f = findField(fieldName);
    if (!f)
        return std::nullopt;
    ParamSpan span = findParameter(f->value, paramName);
    if (span.start == std::string::npos)
        return std::nullopt;
    return unquote(std::string_view(f->value).substr(span.start, span.length));
}

bool MimeHeader::setParameter(std::string_view fieldName, std::string_view paramName,
                              std::string_view value) {
    MimeField* f = findField(fieldName);
    if (!f)
        return false;
    std::string quoted = quote(value);
    ParamSpan span = findParameter(f->value, paramName);
    // An existing value is replaced in place, always quoted. Otherwise `; name="value"` is
    // appended.
    if (span.start != std::string::npos)
        f->value.replace(span.start, span.length, quoted);
    else
        f->value.append("; ").append(paramName).append("=").append(quoted);
    return true;
}

void MimeHeader::setBoundary(std::optional<std::string_view> boundary) {
    std::string made = boundary ? std::string(*boundary) : makeBoundary(this);
    MimeField* f = findField("Content-Type");
    // A Content-Type that is not multipart is replaced by multipart/mixed. A multipart one keeps
    // its subtype and its other parameters.
    if (!f) {
        fields_.push_back({"Content-Type", "multipart/mixed", "", false});
    } else if (!istartsWith(f->value, "multipart")) {
        f->value = "multipart/mixed";
    }
    setParameter("Content-Type", "boundary", made);
}

void MimeHeader::storeHeader(std::string& out, const MimeOptions& options) const {
    for (const MimeField& f : fields_) {
        for (char c : f.name) {
            auto u = static_cast<unsigned char>(c);
            // Control bytes and ':' in a name become spaces, so a name cannot end its line or move
            // the colon.
            out.push_back(u < 0x20 || u == 0x7F || c == ':' ? ' ' : c);
        }
        out.append(": ");
        options.fieldCoder(f.name)->encode(f, options, out);
        out.append("\r\n");
    }
    // This empty line ends the header, and the content follows it.
    out.append("\r\n");
}

size_t MimeHeader::load(std::string_view text, const MimeOptions& options) {
    size_t pos = 0;
    while (pos < text.size()) {
        char first = text[pos];
        if (first == '\r' || first == '\n') {
            // An empty line (CR LF, LF or a lone CR) ends the header. pos then points past it,
            // which is where MimeBody::load takes the content from.
            pos += (first == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
            break;
        }
        size_t end = lineEnd(text, pos);
        // Continuation lines are consumed along with the field before them. Only one at the very
        // start of the header arrives here, and it is dropped.
        if (first == ' ' || first == '\t') {  // a stray continuation before any field
            pos = end < text.size() ? end + 1 : end;
            continue;
        }
        // The field runs over continuation lines that start with a blank or tab.
        while (end + 1 < text.size() && (text[end + 1] == ' ' || text[end + 1] == '\t'))
            end = lineEnd(text, end + 1);
        size_t next = end < text.size() ? end + 1 : end;
        size_t valueEnd = end;
        // The CR of a CR LF is trimmed. A CR at the very end of the text, with no LF after it, is
        // kept.
        if (valueEnd > pos && end < text.size() && text[valueEnd - 1] == '\r')
            --valueEnd;
        std::string_view line = text.substr(pos, valueEnd - pos);
        size_t firstLineEnd = std::min(lineEnd(text, pos), valueEnd) - pos;
        // The colon is looked for in the first physical line only, so a colon on a continuation
        // line does not name a field.
        size_t colon = line.substr(0, firstLineEnd).find(':');
        MimeField field;
        std::string_view raw;
        if (colon == std::string_view::npos) {
            // A line without a colon becomes a field with an empty name, and the whole line is its
            // raw value.
            raw = line;
        } else {
            std::string_view name = line.substr(0, colon);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
            field.name = std::string(name);
            size_t v = colon + 1;
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
            raw = line.substr(v);
        }
        // raw still holds the line ends of any continuation lines.
        options.fieldCoder(field.name)->decode(raw, options, field);
        fields_.push_back(std::move(field));
        pos = next;
    }
    return pos;
}

int MimeHeader::mediaType() const {
    const MimeField* f = findField("Content-Type");
    if (!f)
        return 0;
    return mediaTypeIndex(f->value);
}

bool MimeHeader::isMultipart() const {
    return mediaType() == 5;
}

}  // namespace viv::mime
