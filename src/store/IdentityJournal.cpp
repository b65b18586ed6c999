/*
 * Appends, reads and prunes lines of section and identity in one journal file. AppendJournaledId
 * and ClearJournaledIds hold a FileLock on the journal path, while LoadJournaledIds reads without
 * it. All reading goes through forEachLine, which streams the file in 64 KB pieces and hands each
 * complete line to parseLine, where the check field and the escapes are verified. Damaged lines
 * are skipped on load and dropped on clear. Clearing rewrites the kept lines or removes the file.
 */
#include "store/IdentityJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "base/StableHash.h"
#include "base/Strings.h"
#include "platform/FileLock.h"
#include "platform/Files.h"

namespace viv::store {

namespace {

// A line is "<section> TAB <identity> TAB <check>" where both fields have
// '%', TAB, CR, LF and NUL written as %XX and <check> is the FNV-1a hash of
// the two fields as written, so a line cut short by a crash never reads as a
// shorter identity.
std::string escaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Each escaped byte grows by two: "a\tb" becomes "a%09b".
        if (c == '%' || c == '\t' || c == '\r' || c == '\n' || c == '\0')
            out += format("%%%02X", static_cast<unsigned char>(c));
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // A '%' needs two characters after it; one at the end, or with only one character after
        // it, makes the field damaged.
        if (i + 2 >= s.size())
            return std::nullopt;
        // Only uppercase hex digits are accepted, matching the %02X that escaped writes; lowercase
        // makes the field damaged.
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string lineFor(std::string_view section, std::string_view id) {
    // Both fields are escaped before joining, so no raw TAB inside them can be taken for a
    // separator.
    std::string body = escaped(section) + "\t" + escaped(id);
    // For section "s" and id "x" the line is "s\tx\t" followed by 8 hex digits of the hash of
    // "s\tx", then LF.
    return body + format("\t%08x\n", stableHash32(body));
}

struct Parsed {
    // The section stays escaped so callers can compare it with escaped(section) without decoding
    // it.
    std::string section;  // as written (escaped)
    std::string id;       // unescaped
};

// One line without its LF; nullopt when damaged.
std::optional<Parsed> parseLine(std::string_view line) {
    // The check is the last field: rfind finds its TAB, and exactly 8 hex digits after it means
    // size minus check equals 9.
    size_t check = line.rfind('\t');
    if (check == std::string_view::npos || line.size() - check != 9)
        return std::nullopt;
    std::string_view body = line.substr(0, check);
    // The hash is recomputed over the body exactly as written, so a changed or missing byte before
    // the check gives a different value.
    if (format("%08x", stableHash32(body)) != line.substr(check + 1))
        return std::nullopt;
    // The first TAB separates the fields, since escaped fields never contain a raw TAB.
    size_t tab = body.find('\t');
    if (tab == std::string_view::npos)
        return std::nullopt;
    auto id = unescaped(body.substr(tab + 1));
    // An empty identity is rejected, so a line with nothing after the TAB adds no id.
    if (!id || id->empty())
        return std::nullopt;
    return Parsed{std::string(body.substr(0, tab)), std::move(*id)};
}

// Calls `each` with every complete line (without LF) of the file, in order,
// reading a bounded piece at a time. Lines longer than kMaxJournalLine and a
// last line without LF are skipped. ENOENT is not an error.
Status forEachLine(const std::string& path, const std::function<void(std::string_view)>& each) {
    UniqueFd fd = openFile(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (!fd) {
        if (errno == ENOENT)
            return Status::success();
        return makeError(errno, format("cannot open %s: %s", path.c_str(), std::strerror(errno)),
                         ErrorKind::LocalFile);
    }
    std::string line;
    bool tooLong = false;
    size_t total = 0;
    char buf[64 * 1024];
    // total caps the bytes read at kMaxJournalBytes; a line cut by that cap has no LF and is never
    // passed on.
    while (total < kMaxJournalBytes) {
        ssize_t got = ::read(fd.get(), buf, std::min(sizeof buf, kMaxJournalBytes - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int err = errno;
            return makeError(err, format("cannot read %s: %s", path.c_str(), std::strerror(err)),
                             ErrorKind::LocalFile);
        }
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
        std::string_view chunk(buf, static_cast<size_t>(got));
        while (!chunk.empty()) {
            // A chunk may end inside a line: the piece is appended to `line` and the next read
            // continues it.
            size_t lf = chunk.find('\n');
            std::string_view piece = chunk.substr(0, lf);
            if (!tooLong) {
                // With kMaxJournalLine at 8192, a line of 8193 bytes sets tooLong; its text is
                // dropped and the rest up to the next LF is skipped, so memory stays one line.
                if (line.size() + piece.size() > kMaxJournalLine) {
                    tooLong = true;
                    line.clear();
                } else {
                    line.append(piece);
                }
            }
            // No LF in this chunk: the partial line waits for the next read, and if the file ends
            // here it is never emitted.
            if (lf == std::string_view::npos)
                break;
            if (!tooLong)
                each(line);
            line.clear();
            tooLong = false;
            chunk.remove_prefix(lf + 1);
        }
    }
    return Status::success();
}

}  // namespace

std::string identityJournalPathFor(const std::string& uidlPath) {
    return joinPath(folderOf(uidlPath), "uidl.journal");
}

Status AppendJournaledId(const std::string& journalPath, std::string_view section, std::string_view id) {
    FileLock lock(journalPath);
    if (!lock.locked())
        return makeError(EAGAIN, "cannot lock " + journalPath, ErrorKind::LocalFile);
    UniqueFd fd = openFile(journalPath, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (!fd)
        return makeError(errno, format("cannot open %s: %s", journalPath.c_str(), std::strerror(errno)),
                         ErrorKind::LocalFile);
    struct stat st {};
    std::string text = lineFor(section, id);
    bool created = false;
    // The last byte is read at offset size minus 1; a failed read leaves `last` as LF, so nothing
    // is prepended.
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (readAllAt(fd.get(), &last, 1, st.st_size - 1) && last != '\n')
            text.insert(text.begin(), '\n');
    } else {
        // A failed fstat also counts as created, which only adds a folder sync.
        created = true;
    }
    bool ok = writeAll(fd.get(), text.data(), text.size()) && syncFile(fd.get());
    // errno is saved before fd.reset can change it.
    int err = errno;
    fd.reset();
    if (!ok)
        return makeError(err ? err : EIO,
                         format("cannot write %s: %s", journalPath.c_str(), std::strerror(err ? err : EIO)),
                         ErrorKind::LocalFile);
    // A new file's directory entry is synced so that the journal's name, not only its bytes,
    // survives a crash.
    if (created)
        syncFolder(folderOf(journalPath));
    return Status::success();
}

std::vector<std::string> LoadJournaledIds(const std::string& journalPath, std::string_view section) {
    std::vector<std::string> ids;
    // The wanted section is escaped once so it compares with parsed->section as written.
    const std::string want = escaped(section);
    (void)forEachLine(journalPath, [&](std::string_view line) {
        auto parsed = parseLine(line);
        if (parsed && parsed->section == want)
            ids.push_back(std::move(parsed->id));
    });
    return ids;
}

Status ClearJournaledIds(const std::string& journalPath, std::string_view section) {
    FileLock lock(journalPath);
    if (!lock.locked())
        return makeError(EAGAIN, "cannot lock " + journalPath, ErrorKind::LocalFile);
    const std::string drop = escaped(section);
    std::string kept;
    bool dropped = false;
    Status read = forEachLine(journalPath, [&](std::string_view line) {
        auto parsed = parseLine(line);
        // Damaged lines are dropped along with the section's lines, so a clear also removes the
        // torn lines of other sections.
        if (!parsed || parsed->section == drop) {
            dropped = true;
            return;
        }
        kept.append(line);
        kept += '\n';
    });
    if (!read)
        return read;
    // With nothing to drop, the file is left untouched.
    if (!dropped)
        return Status::success();
    // When only dropped lines were found, the file is removed instead of being rewritten empty;
    // ENOENT counts as done.
    if (kept.empty()) {
        if (::unlink(journalPath.c_str()) != 0 && errno != ENOENT)
            return makeError(errno,
                             format("cannot remove %s: %s", journalPath.c_str(), std::strerror(errno)));
        syncFolder(folderOf(journalPath));
        return Status::success();
    }
    // The file is replaced with the kept lines in their original order.
    return writeFileAtomically(journalPath, kept, 0600);
}

}  // namespace viv::store
