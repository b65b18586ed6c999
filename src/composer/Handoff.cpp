/*
 * Writes and reads the hand-off lines. mailto URLs and replies become "KEY: value" text, which is
 * written atomically to the hand-off file. readHandoff takes that file, or else the
 * lowest-numbered draft, deletes it and turns its text into a ComposeForm through
 * parseHandoffText. singleLine keeps one-line values from breaking the line structure that
 * parseHandoffText depends on.
 */
#include "composer/Handoff.h"

#include <unistd.h>

#include <algorithm>

#include "base/Strings.h"
#include "composer/Drafts.h"
#include "platform/Files.h"

namespace viv::composer {

namespace {

// 64 << 20 bytes, that is 64 MiB.
constexpr size_t kMaxHandoffBytes = 64u << 20;

// Splits at the first '=': "a=b=c" gives name "a" and value "b=c"; "subject" alone gives that name
// and an empty value.
std::string_view valueOf(std::string_view param, std::string_view& name) {
    size_t eq = param.find('=');
    name = param.substr(0, eq);
    return eq == std::string_view::npos ? std::string_view() : param.substr(eq + 1);
}

}  // namespace

std::string singleLine(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "%41" decodes to "A"; in "50%" and "ab%4" the "%" lacks two following characters, so the
        // text stays as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            // A non-hex digit counts as 0, so "%zz" decodes to NUL, which is dropped.
            int hi = std::max(0, hexDigitValue(text[i + 1])), lo = std::max(0, hexDigitValue(text[i + 2]));
            char c = static_cast<char>(hi * 16 + lo);
            if (c != '\0')
                out.push_back(c);
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string mailtoHandoffText(std::string_view url) {
    size_t q = url.find('?');
    std::string text = "TO: " + singleLine(percentDecode(url.substr(0, q))) + "\r\n";
    // Each body parameter replaces the one before it, and the kept one is written only at the end,
    // because the reader takes everything after "BODY: ".
    std::optional<std::string> body;
    if (q != std::string_view::npos) {
        std::string_view rest = url.substr(q + 1);
        for (;;) {
            size_t amp = rest.find('&');
            std::string_view param = rest.substr(0, amp);
            std::string_view name;
            std::string_view value = valueOf(param, name);
            // A repeated subject adds another TITLE line; parseHandoffText keeps the last one.
            if (iequals(name, "subject")) {
                text += "TITLE: " + singleLine(percentDecode(value)) + "\r\n";
            } else if (iequals(name, "body")) {
                body = percentDecode(value);
            } else if (iequals(name, "attachment")) {
                // Quotes are removed before decoding, so an encoded quote such as "%22" still
                // survives.
                std::string unquoted;
                for (char c : value) {
                    if (c != '"')
                        unquoted.push_back(c);
                }
                text += "ATTACH: " + singleLine(percentDecode(unquoted)) + "\r\n";
            }
            if (amp == std::string_view::npos)
                break;
            rest = rest.substr(amp + 1);
        }
    }
    if (body)
        text += "BODY: " + *body + "\r\n";
    return text;
}

Status writeHandoffText(const std::string& folder, std::string_view text) {
    return writeFileAtomically(joinPath(folder, kHandoffName), text, 0600);
}

Status writeMailtoHandoff(const std::string& folder, std::string_view url) {
    return writeHandoffText(folder, mailtoHandoffText(url));
}

std::string replyHandoffText(std::string_view from, std::string_view subject, std::string_view body) {
    // BODYREPLY comes last and carries the body unchanged, line breaks included.
    return "TO: " + singleLine(from) + "\r\nTITLEREPLY: " + singleLine(subject) +
           "\r\nBODYREPLY: " + std::string(body);
}

ComposeForm parseHandoffText(std::string_view text) {
    ComposeForm form;
    size_t pos = 0;
    while (pos < text.size()) {
        std::string_view line = text.substr(pos);
        // Takes the value from keyLen up to the first CR or LF and puts the prefix in front. It
        // returns false at a last line without a line end, else moves pos past the line end.
        auto takeLine = [&](size_t keyLen, std::string& field, std::string_view prefix) {
            size_t end = line.find_first_of("\r\n", keyLen);
            std::string_view value = line.substr(keyLen, end == std::string_view::npos ? end : end - keyLen);
            field = std::string(prefix) + std::string(value);
            if (end == std::string_view::npos)
                return false;
            size_t next = end + 1;
            // CR LF counts as one line end; a lone CR or a lone LF also ends a line.
            if (line[end] == '\r' && next < line.size() && line[next] == '\n')
                ++next;
            pos += next;
            return true;
        };
        bool more;
        if (line.starts_with("TO: ")) {
            more = takeLine(4, form.to, "");
        } else if (line.starts_with("TITLE: ")) {
            more = takeLine(7, form.subject, "");
        } else if (line.starts_with("TITLEREPLY: ")) {
            // "TITLEREPLY: Hi" gives the subject "RE: Hi"; the earlier "TITLE: " test cannot match
            // it because the character after "TITLE" differs.
            more = takeLine(12, form.subject, "RE: ");
        } else if (line.starts_with("ATTACH: ")) {
            more = takeLine(8, form.attach, "");
        } else if (line.starts_with("BODY: ")) {
            form.body = std::string(line.substr(6));
            more = false;
        } else if (line.starts_with("BODYREPLY: ")) {
            // "> " follows each LF: a body "a\r\nb" gives "\r\n> ----- Original Message -----\r\n>
            // a\r\n> b".
            std::string quoted = "\r\n----- Original Message -----\r\n" + std::string(line.substr(11));
            for (char c : quoted) {
                form.body.push_back(c);
                if (c == '\n')
                    form.body += "> ";
            }
            more = false;
        } else {
            // An unknown line stops reading; the fields filled so far are kept.
            more = false;
        }
        if (!more)
            break;
    }
    return form;
}

std::optional<std::string> mailtoArgument(std::string_view argument) {
    if (!istartsWith(argument, "mailto:"))
        return std::nullopt;
    // The text after the seven characters of "mailto:" is returned without decoding.
    return std::string(argument.substr(7));
}

std::optional<ComposeForm> readHandoff(const std::string& folder) {
    std::string path = joinPath(folder, kHandoffName);
    Result<std::string> text = readWholeFile(path, kMaxHandoffBytes);
    // A hand-off file that exists but cannot be read, for example because it is too large, ends
    // the search without trying drafts, and the file stays.
    if (!text && fileExists(path))
        return std::nullopt;
    if (!text) {
        // Drafts are tried only when there is no hand-off file; the first readable slot wins.
        for (int slot = 0; slot < kDraftSlots; ++slot) {
            path = draftPath(folder, slot);
            text = readWholeFile(path, kMaxHandoffBytes);
            if (text)
                break;
        }
        if (!text)
            return std::nullopt;
    }
    ::unlink(path.c_str());
    return parseHandoffText(*text);
}

}  // namespace viv::composer
