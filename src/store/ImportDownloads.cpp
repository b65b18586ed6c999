#include "store/ImportDownloads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "base/Strings.h"
#include "platform/Files.h"
#include "store/BuildRecord.h"
#include "store/FaultPoint.h"
#include "store/MailboxFile.h"
#include "store/MailboxPaths.h"
#include "store/OpenMailFile.h"
#include "store/PairLock.h"
#include "store/PendingImport.h"
#include "store/SyncFolder.h"

namespace viv::store {

namespace {

// The number in "dwnld<number>.eml", for a stable order; names without one last.
long long downloadNumber(const std::string& name) {
    std::string_view digits = std::string_view(name).substr(5, name.size() - 9);
    auto n = parseInt64(digits);
    return n && *n >= 0 ? *n : INT64_MAX;
}

}  // namespace

bool isDownloadFileName(std::string_view name) {
    if (name.size() <= 9 || !istartsWith(name, "dwnld") || !iendsWith(name, ".eml"))
        return false;
    for (char c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

std::vector<std::string> downloadedMailFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (isDownloadFileName(name))
            names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        long long na = downloadNumber(a), nb = downloadNumber(b);
        return na != nb ? na < nb : a < b;
    });
    std::vector<std::string> paths;
    for (const auto& n : names) paths.push_back(joinPath(folder, n));
    return paths;
}

namespace {

// Opens the Inbox for appending, refusing a pair that an append would make
// worse: a negative count (the first append would overwrite record 1), or
// counted records whose data file is missing or shorter than they say (new
// mails' bytes would be read as old mails).
Status openForImport(MailboxFile& box, const std::string& inbox) {
    Status st = box.openIndex(inbox);
    if (!st)
        return st;
    if (box.storedCount() < 0)
        return makeError(kErrDamaged, kDamagedMailbox, ErrorKind::Malformed);
    struct stat data;
    if (box.storedCount() > 0 && ::lstat(box.dataPath().c_str(), &data) != 0 && errno == ENOENT)
        return makeError(kErrDamaged, kDamagedMailbox, ErrorKind::Malformed);
    st = box.openData(true);
    if (!st)
        return st;
    if (box.count() > 0) {
        // Records are appended in data order, so the last one reaches furthest.
        Result<MailRecord> last = box.readRecord(box.count());
        if (!last)
            return last.error();
        if (!box.dataInRange(*last))
            return makeError(kErrDamaged, kDamagedMailbox, ErrorKind::Malformed);
    }
    return Status::success();
}

// Deletes the imported file, never a newer one that took its name.
void deleteSource(const std::string& folder, const PendingSource& source) {
    std::string path = joinPath(folder, source.name);
    struct stat current;
    faultPoint();
    if (::lstat(path.c_str(), &current) == 0 && static_cast<uint64_t>(current.st_dev) == source.device &&
        static_cast<uint64_t>(current.st_ino) == source.inode) {
        ::unlink(path.c_str());
    }
}

}  // namespace

ImportResult importDownloads(const std::string& folder, int lockWaitMs) {
    ImportResult result;
    std::string inbox = joinPath(folder, std::string(kInboxStem) + ".hdx");
    if (downloadedMailFiles(folder).empty() && !fileExists(pendingImportPathOf(inbox)))
        return result;
    PairLock lock(inbox, lockWaitMs);
    if (!lock.locked()) {
        result.error = "The Inbox is in use; the downloaded mails stay for the next import.";
        return result;
    }
    // Settles a note left by a killed import, then lists again under the
    // lock: another import may have taken some files.
    finishInterruptedCompaction(inbox);
    std::vector<std::string> files = downloadedMailFiles(folder);
    if (files.empty())
        return result;
    MailboxFile box;
    if (Status st = openForImport(box, inbox); !st) {
        result.error = st.error().text;
        return result;
    }
    std::time_t now = std::time(nullptr);
    size_t next = 0;
    bool full = false;
    while (next < files.size() && !full) {
        std::vector<PendingSource> batch;
        for (; next < files.size() && batch.size() < kMaxPendingSources && !full; ++next) {
            const std::string& path = files[next];
            Result<UniqueFd> fd = openMailFile(path);
            if (!fd)
                continue;
            struct stat file;
            if (::fstat(fd->get(), &file) != 0)
                continue;
            Result<std::string> header = readHeaderBlock(fd->get());
            MailRecord record = buildRecordFromHeader(header ? *header : std::string(), now);
            Status appended = box.appendMailFromFd(fd->get(), -1, record);
            fd->reset();
            if (!appended) {
                // The file stays; a full mailbox ends the import, anything
                // else concerns this one file.
                result.error = appended.error().text;
                full = isMailboxFull(appended.error());
                continue;
            }
            batch.push_back(PendingSource{record.number, record.dataOffset, record.dataSize,
                                          static_cast<uint64_t>(file.st_dev),
                                          static_cast<uint64_t>(file.st_ino), baseName(path)});
        }
        if (batch.empty())
            continue;
        // The records must be on disk before the note can name them, and the
        // note before the count makes them part of the mailbox.
        Status st = box.sync();
        if (st)
            st = writePendingImport(inbox, batch);
        if (st)
            st = box.commit();
        if (!st) {
            // Whatever the note says is settled by the next import.
            result.error = st.error().text;
            return result;
        }
        for (const auto& source : batch) deleteSource(folder, source);
        syncFolderOf(inbox);
        removePendingImport(inbox);
        result.imported += static_cast<int>(batch.size());
    }
    return result;
}

}  // namespace viv::store
