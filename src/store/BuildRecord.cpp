/*
 * Builds a mailbox list record from a mail file's header. readHeaderBlock reads the header up to
 * the first blank line and rejoins its lines with CRLF. buildRecordFromHeader decodes From and
 * Subject, reduces From to display names, cuts both to the record fields and formats the Date
 * header, or the current time, as list text. BuildRecord opens the file itself and closes it
 * before building.
 */
#include "store/BuildRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/Codepage.h"
#include "base/Strings.h"
#include "mail/HeaderWords.h"
#include "mail/MailDate.h"
#include "mail/MailText.h"
#include "platform/Files.h"

namespace viv::store {

namespace {

std::optional<std::time_t> parseDate(const std::string& value) {
    int32_t t = ParseMailDate(value);
    // A date ParseMailDate cannot read gives nullopt, and the caller falls back to the current
    // time.
    if (t == kMailDateInvalid)
        return std::nullopt;
    return static_cast<std::time_t>(t);
}

}  // namespace

std::string cutText(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes)
        return std::string(s);
    size_t n = maxBytes;
    // In a UTF-8 locale the cut moves back over continuation bytes so no character is split; s[n]
    // exists because s is longer than maxBytes. Example: a two-byte character cut at 1 byte keeps
    // 0 bytes.
    if (iequals(localCharset(), "UTF-8")) {
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    }
    return std::string(s.substr(0, n));
}

Result<std::string> readHeaderBlock(int fd) {
    std::string raw;
    char buf[16384];
    int64_t at = 0;
    // Read until the blank line shows up or the bound is reached.
    while (raw.size() < kMaxHeaderRead) {
        size_t want = std::min(sizeof buf, kMaxHeaderRead - raw.size());
        ssize_t n = ::pread(fd, buf, want, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return makeError(errno, std::strerror(errno), ErrorKind::LocalFile);
        if (n == 0)
            break;
        // Scanning restarts 4 bytes back so a blank-line sequence split across two reads is still
        // found.
        size_t scanFrom = raw.size() > 4 ? raw.size() - 4 : 0;
        raw.append(buf, static_cast<size_t>(n));
        at += n;
        if (raw.find("\n\n", scanFrom) != std::string::npos ||
            raw.find("\n\r\n", scanFrom) != std::string::npos ||
            raw.find("\n\r\r\n", scanFrom) != std::string::npos) {
            break;
        }
    }
    std::string header;
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t lf = raw.find('\n', pos);
        size_t end = lf == std::string::npos ? raw.size() : lf;
        std::string_view line(raw.data() + pos, end - pos);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The first empty line ends the header. Example: "A: 1\nB: 2\r\n\r\nbody" gives "A:
        // 1\r\nB: 2\r\n".
        if (line.empty() && lf != std::string::npos)
            break;
        header.append(line);
        header.append("\r\n");
        if (lf == std::string::npos)
            break;
        pos = lf + 1;
    }
    return header;
}

std::string reduceToNames(std::string_view from) {
    std::string out;
    size_t start = 0;
    while (start <= from.size()) {
        size_t sep = from.find_first_of(",;", start);
        size_t end = sep == std::string_view::npos ? from.size() : sep;
        std::string_view piece = from.substr(start, end - start);
        std::string name;
        std::string address;
        size_t lt = piece.find('<');
        if (lt != std::string_view::npos) {
            size_t gt = piece.find('>', lt + 1);
            // An unmatched '<' stops the reduction, and the whole field is returned unchanged.
            if (gt == std::string_view::npos)
                return std::string(from);
            name = trim(piece.substr(0, lt));
            address = trim(piece.substr(lt + 1, gt - lt - 1));
        } else {
            address = trim(piece);
        }
        // Quotes and a backslash before a parenthesis are dropped from the name, and a piece
        // without a name shows its address. Example: "\"Ann\" <addr1>, addr2" gives "Ann; addr2".
        std::string cleaned;
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] == '"')
                continue;
            if (name[i] == '\\' && i + 1 < name.size() && (name[i + 1] == '(' || name[i + 1] == ')'))
                continue;
            cleaned.push_back(name[i]);
        }
        cleaned = trim(cleaned);
        const std::string& part = cleaned.empty() ? address : cleaned;
        if (!part.empty()) {
            if (!out.empty())
                out += "; ";
            out += part;
        }
        if (sep == std::string_view::npos)
            break;
        start = sep + 1;
    }
    return out;
}

std::string listDateText(std::time_t t) {
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return {};
    char buf[32];
    // The format yields 14 characters; strftime returns 0 when the text does not fit, which gives
    // an empty string.
    size_t n = std::strftime(buf, sizeof buf, "%y-%m-%d %H:%M", &local);
    return std::string(buf, n > 19 ? 19 : n);
}

MailRecord buildRecordFromHeader(std::string_view header, std::time_t now) {
    MailRecord r;
    r.status = MailRecord::kStatusImported;
    std::string from = decodeHeaderWords(headerValue(header, "From"));
    // Fields are cut to one byte less than their size.
    r.setParty(cutText(reduceToNames(from), sizeof r.party - 1));
    r.setSubject(cutText(decodeHeaderWords(headerValue(header, "Subject")), sizeof r.subject - 1));
    std::optional<std::time_t> when = parseDate(headerValue(header, "Date"));
    r.setDateText(listDateText(when ? *when : now));
    // The prefix is compared case-insensitively, so a multipart/mixed type followed by parameters
    // also counts.
    r.hasAttachments = istartsWith(headerValue(header, "Content-Type"), "multipart/mixed") ? 1 : 0;
    return r;
}

Result<MailRecord> BuildRecord(const std::string& emlPath) {
    // O_NOFOLLOW refuses a symbolic link as the final path component, and O_NONBLOCK keeps the
    // open from waiting on a FIFO.
    UniqueFd fd = openFile(emlPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (!fd)
        return makeError(errno, std::strerror(errno), ErrorKind::LocalFile);
    Result<std::string> header = readHeaderBlock(fd.get());
    // The descriptor is closed once the header is read, because building needs only the text.
    fd.reset();
    if (!header)
        return header.error();
    return buildRecordFromHeader(*header, std::time(nullptr));
}

}  // namespace viv::store
