#include "store/ImportDownloads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "base/Strings.h"
#include "platform/Files.h"
#include "store/BuildRecord.h"
#include "store/FaultPoint.h"
#include "store/MailboxFile.h"
#include "store/MailboxPaths.h"
#include "store/OpenMailFile.h"
#include "store/PairLock.h"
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

std::vector<std::string> downloadedMailFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 9 && istartsWith(name, "dwnld") && iendsWith(name, ".eml")) names.push_back(name);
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

ImportResult importDownloads(const std::string& folder, int lockWaitMs) {
    ImportResult result;
    if (downloadedMailFiles(folder).empty()) return result;
    std::string inbox = joinPath(folder, std::string(kInboxStem) + ".hdx");
    PairLock lock(inbox, lockWaitMs);
    if (!lock.locked()) {
        result.error = "The Inbox is in use; the downloaded mails stay for the next import.";
        return result;
    }
    // Listed again under the lock: another import may have taken some.
    std::vector<std::string> files = downloadedMailFiles(folder);
    if (files.empty()) return result;
    finishInterruptedCompaction(inbox);
    MailboxFile box;
    Status st = box.openIndex(inbox);
    if (st) st = box.openData(true);
    if (!st) {
        result.error = st.error().text;
        return result;
    }
    std::time_t now = std::time(nullptr);
    struct Imported {
        std::string path;
        dev_t dev;
        ino_t ino;
    };
    std::vector<Imported> done;
    for (const auto& path : files) {
        Result<int> fd = openMailFile(path);
        if (!fd) continue;
        struct stat file;
        if (::fstat(*fd, &file) != 0) {
            ::close(*fd);
            continue;
        }
        Result<std::string> header = readHeaderBlock(*fd);
        MailRecord record = buildRecordFromHeader(header ? *header : std::string(), now);
        Status appended = box.appendMailFromFd(*fd, -1, record);
        ::close(*fd);
        if (!appended) {
            // The file stays; a full mailbox ends the batch, anything else
            // concerns this one file.
            result.error = appended.error().text;
            if (appended.error().code == kErrMailboxFull) break;
            continue;
        }
        done.push_back(Imported{path, file.st_dev, file.st_ino});
    }
    if (done.empty()) return result;
    Status committed = box.commit();
    box.close();
    if (!committed) {
        result.error = committed.error().text;
        return result;
    }
    for (const auto& mail : done) {
        // Only the file that was imported is deleted, never a newer one of
        // the same name.
        struct stat current;
        faultPoint();
        if (::lstat(mail.path.c_str(), &current) == 0 && current.st_dev == mail.dev && current.st_ino == mail.ino) {
            ::unlink(mail.path.c_str());
        }
        ++result.imported;
    }
    syncFolderOf(files.front());
    return result;
}

}  // namespace viv::store
