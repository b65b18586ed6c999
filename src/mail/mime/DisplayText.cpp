/*
 * Prepares stored header text and attachment names for display and for the file system.
 * DisplayHeader converts a field to the local code page, undoes entities through UnescapeEntities
 * and strips line breaks with replaceAll. makeSafeFileName blanks forbidden bytes and shortens
 * long names with cutUtf8.
 */
#include "mail/mime/DisplayText.h"

#include "base/Codepage.h"
#include "base/Strings.h"

namespace viv::mime {

namespace {

constexpr size_t kMaxFileName = 255;

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // Returns without copying when nothing matches. Otherwise matches are replaced left to right,
    // and replaced text is never rescanned.
    if (text.find(from) == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

// Cuts s to at most n bytes without splitting a UTF-8 sequence.
std::string_view cutUtf8(std::string_view s, size_t n) {
    if (s.size() <= n)
        return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

}  // namespace

void UnescapeEntities(std::string& text) {
    // "&amp;" is undone first, so "&amp;lt;" ends as "<".
    replaceAll(text, "&amp;", "&");
    replaceAll(text, "&nbsp;", " ");
    replaceAll(text, "&quot;", "\"");
    replaceAll(text, "&gt;", ">");
    replaceAll(text, "&lt;", "<");
    replaceAll(text, "\\(", "(");
    replaceAll(text, "\\)", ")");
}

std::string DisplayHeader(const MimeHeader& entity, std::string_view name) {
    const MimeField* field = entity.findField(name);
    if (!field)
        return {};
    std::string value = field->value;
    // Only a non-empty, known charset is converted; any other value keeps its stored bytes.
    if (!field->charset.empty() && isKnownCharset(field->charset))
        value = toLocal(value, field->charset);
    UnescapeEntities(value);
    replaceAll(value, "\r\n", "");
    replaceAll(value, "\n", "");
    return blankControls(value);
}

void makeSafeFileName(std::string& text) {
    for (char& c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
            case '/':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
                c = ' ';
                break;
            default:
                if (u < 0x20 || u == 0x7F)
                    c = ' ';
        }
    }
    if (text.empty() || text == "." || text == "..") {
        text = "attachment";
        return;
    }
    if (text.size() <= kMaxFileName)
        return;
    size_t dot = text.rfind('.');
    std::string_view extension;
    // An extension is kept only when the dot is not the first byte and the extension has at most
    // 32 bytes with the dot. A 300-byte "x...x.pdf" becomes 251 stem bytes plus ".pdf".
    if (dot != std::string::npos && dot > 0 && text.size() - dot <= 32)
        extension = std::string_view(text).substr(dot);
    std::string_view stem = std::string_view(text).substr(0, text.size() - extension.size());
    std::string shortened(cutUtf8(stem, kMaxFileName - extension.size()));
    shortened.append(extension);
    text = std::move(shortened);
}

}  // namespace viv::mime
