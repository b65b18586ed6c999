/*
 * Keeps a note beside a mailbox pair that names the download files an import has stored, so that
 * after a crash only the files proven to be in the mailbox are deleted. The note is written under
 * a temporary name, synced and renamed into place, so it exists either whole or not at all.
 * settlePendingImport runs under the pair's lock and discards a temporary left before the rename.
 * It then deletes each source file whose bytes it can match in the pair, and removes the note.
 */
#include "store/PendingImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/Files.h"
#include "store/FaultPoint.h"
#include "store/ImportDownloads.h"
#include "store/MailboxFile.h"
#include "store/MailboxPaths.h"
#include "store/OpenMailFile.h"
#include "store/SyncFolder.h"

namespace viv::store {

namespace {

constexpr std::string_view kFirstLine = "VIVORIZUD PENDING IMPORT 1";
// Five numbers of at most 20 digits, a name of at most 255 bytes, blanks.
constexpr size_t kMaxLine = 5 * 21 + 256;
// The first line and its newline, plus the longest possible line for every allowed source; a
// larger file is refused unread.
constexpr size_t kMaxNoteBytes = kFirstLine.size() + 1 + kMaxPendingSources * (kMaxLine + 1);

std::string tempPathOf(const std::string& pairPath) {
    return pendingImportPathOf(pairPath) + ".tmp";
}

bool parseU64(std::string_view s, uint64_t& out) {
    if (s.empty() || s.size() > 20)
        return false;
    // from_chars accepts no sign or blanks, and the end check rejects trailing text; a value
    // beyond 64 bits fails as out of range.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool parseI32(std::string_view s, int32_t& out) {
    uint64_t v = 0;
    // Bounding by INT32_MAX keeps the cast exact; without a sign, negatives cannot occur.
    if (!parseU64(s, v) || v > static_cast<uint64_t>(INT32_MAX))
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Splits off the text before the next blank.
std::string_view nextField(std::string_view& line) {
    size_t blank = line.find(' ');
    std::string_view field = line.substr(0, blank);
    // For "3 10 20" the field is "3" and the line becomes "10 20"; the last field leaves the line
    // empty.
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    return field;
}

std::optional<PendingSource> parseLine(std::string_view line) {
    if (line.size() > kMaxLine)
        return std::nullopt;
    PendingSource s;
    // Fields come in the order formatPendingImport writes them, and record numbers start at 1.
    if (!parseI32(nextField(line), s.record) || s.record < 1 || !parseI32(nextField(line), s.dataOffset) ||
        !parseI32(nextField(line), s.dataSize) || !parseU64(nextField(line), s.device) ||
        !parseU64(nextField(line), s.inode)) {
        return std::nullopt;
    }
    // The sum is taken in 64 bits so that two large 32-bit values cannot overflow before the
    // comparison.
    if (static_cast<int64_t>(s.dataOffset) + s.dataSize > MailboxFile::kMaxDataEnd)
        return std::nullopt;
    // Whatever follows the fifth blank, blanks included, is the name.
    if (!isDownloadFileName(line))
        return std::nullopt;
    s.name = std::string(line);
    return s;
}

// Bounded read of the note, refusing anything but a regular file.
std::optional<std::string> readNote(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO; the fstat check then refuses anything that
    // is not a regular file.
    UniqueFd fd = openFile(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (!fd)
        return std::nullopt;
    struct stat st;
    std::optional<std::string> text;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<uint64_t>(st.st_size) <= kMaxNoteBytes) {
        std::string buf(static_cast<size_t>(st.st_size), '\0');
        // An empty file yields empty text, which then fails the first-line check.
        if (buf.empty() || readAllAt(fd.get(), buf.data(), buf.size(), 0))
            text = std::move(buf);
    }
    return text;
}

// Whether the pair holds the source's mail: a counted record with the noted
// offset and size whose bytes equal those of the file now at the name, which
// must still be the file that was imported.
bool provenImported(const MailboxFile& box, const PendingSource& s, const std::string& path) {
    // Sources come from the parser, which keeps record at least 1, so only the upper bound is
    // checked.
    if (s.record > box.count())
        return false;
    Result<MailRecord> record = box.readRecord(s.record);
    if (!record || record->dataOffset != s.dataOffset || record->dataSize != s.dataSize ||
        !box.dataInRange(*record)) {
        return false;
    }
    Result<UniqueFd> fd = openMailFile(path);
    if (!fd)
        return false;
    struct stat st;
    // Device and inode tie the name to the file noted at import, so a replacement with the same
    // bytes still fails.
    bool same = ::fstat(fd->get(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == s.device &&
                static_cast<uint64_t>(st.st_ino) == s.inode && st.st_size == s.dataSize;
    if (same) {
        Result<bool> equal = box.mailEquals(*record, fd->get());
        same = equal && *equal;
    }
    return same;
}

}  // namespace

std::string pendingImportPathOf(const std::string& pairPath) {
    return indexPathOf(pairPath) + ".import";
}

std::string formatPendingImport(const std::vector<PendingSource>& sources) {
    std::string text(kFirstLine);
    text += '\n';
    for (const auto& s : sources) {
        text += std::to_string(s.record) + ' ' + std::to_string(s.dataOffset) + ' ' +
                std::to_string(s.dataSize) + ' ' + std::to_string(s.device) + ' ' + std::to_string(s.inode) +
                ' ' + s.name + '\n';
    }
    return text;
}

std::optional<std::vector<PendingSource>> parsePendingImport(std::string_view text) {
    // A note that is too long or lacks the exact first line is rejected; one with no source lines
    // after it is valid.
    if (text.size() > kMaxNoteBytes || text.substr(0, kFirstLine.size()) != kFirstLine)
        return std::nullopt;
    text.remove_prefix(kFirstLine.size());
    if (text.empty() || text.front() != '\n')
        return std::nullopt;
    text.remove_prefix(1);
    std::vector<PendingSource> sources;
    while (!text.empty()) {
        // Reaching a further line when the list already holds kMaxPendingSources also rejects the
        // note.
        size_t end = text.find('\n');
        // Every line ends with a newline: a cut note is a damaged one.
        if (end == std::string_view::npos || sources.size() == kMaxPendingSources)
            return std::nullopt;
        auto source = parseLine(text.substr(0, end));
        if (!source)
            return std::nullopt;
        sources.push_back(std::move(*source));
        text.remove_prefix(end + 1);
    }
    return sources;
}

Status writePendingImport(const std::string& pairPath, const std::vector<PendingSource>& sources) {
    std::string text = formatPendingImport(sources);
    std::string temp = tempPathOf(pairPath);
    std::string note = pendingImportPathOf(pairPath);
    // A fixed temporary name: the pair's lock is held, and a temporary file
    // left by a killed import is simply truncated here.
    faultPoint();
    UniqueFd fd = openFile(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (!fd)
        return makeError(errno, "cannot write " + temp + ": " + std::strerror(errno), ErrorKind::LocalFile);
    faultPoint();
    bool ok = writeAll(fd.get(), text.data(), text.size()) && syncFile(fd.get());
    // errno is saved before close so that a write or sync failure reports its own cause.
    int e = errno;
    ok = fd.close() && ok;
    faultPoint();
    // The rename replaces any older note in one step.
    if (ok && ::rename(temp.c_str(), note.c_str()) != 0) {
        e = errno;
        ok = false;
    }
    // On failure the temporary is removed and any earlier note is left as it was.
    if (!ok) {
        ::unlink(temp.c_str());
        return makeError(e, "cannot write " + note + ": " + std::strerror(e), ErrorKind::LocalFile);
    }
    syncFolderOf(note);
    return Status::success();
}

void removePendingImport(const std::string& pairPath) {
    std::string note = pendingImportPathOf(pairPath);
    faultPoint();
    ::unlink(note.c_str());
    syncFolderOf(note);
}

void settlePendingImport(const std::string& pairPath) {
    std::string note = pendingImportPathOf(pairPath);
    std::string temp = tempPathOf(pairPath);
    struct stat st;
    // lstat counts a symbolic link at either name as present.
    bool haveTemp = ::lstat(temp.c_str(), &st) == 0;
    bool haveNote = ::lstat(note.c_str(), &st) == 0;
    if (!haveTemp && !haveNote)
        return;
    if (haveTemp) {
        // Never renamed: the commit it prepared did not happen.
        faultPoint();
        ::unlink(temp.c_str());
    }
    if (haveNote) {
        std::optional<std::string> text = readNote(note);
        std::optional<std::vector<PendingSource>> sources;
        if (text)
            sources = parsePendingImport(*text);
        MailboxFile box;
        // When the note cannot be read or parsed, or the pair cannot be opened, no source file is
        // deleted, but the note is still removed below.
        if (sources && box.openPairChecked(pairPath)) {
            std::string folder = folderOf(indexPathOf(pairPath));
            for (const auto& s : *sources) {
                std::string path = joinPath(folder, s.name);
                if (!provenImported(box, s, path))
                    continue;
                faultPoint();
                ::unlink(path.c_str());
            }
            box.close();
            syncFolderOf(note);
        }
        removePendingImport(pairPath);
        return;
    }
    // Only a temporary was found, so the folder is synced to make its removal durable.
    syncFolderOf(temp);
}

}  // namespace viv::store
