#include "store/CompactMailbox.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "platform/Files.h"
#include "store/FaultPoint.h"
#include "store/MailboxFile.h"
#include "store/MailboxPaths.h"
#include "store/PairLock.h"
#include "store/SyncFolder.h"

namespace viv::store {

namespace {

constexpr int32_t kRecordsAtOnce = 256;
// The copy hands the written data to the disk in steps of this size, so that
// the disk writes while the copy goes on instead of all of it at the sync.
constexpr int64_t kWritebackStep = 8 * 1024 * 1024;

}  // namespace

bool hasDeletedMails(const std::string& indexPath) {
    PairLock lock(indexPath);
    if (!lock.locked())
        return false;
    finishInterruptedCompaction(indexPath);
    MailboxFile box;
    if (!box.openIndex(indexPath))
        return false;
    for (int32_t n = 1; n <= box.count(); ++n) {
        Result<MailRecord> r = box.readRecord(n);
        if (r && r->isDeleted())
            return true;
    }
    return false;
}

Status compactPair(const std::string& indexPath) {
    PairLock lock(indexPath);
    if (!lock.locked())
        return makeError(kErrNoData, "cannot lock the mailbox", ErrorKind::LocalFile);
    finishInterruptedCompaction(indexPath);
    MailboxFile old;
    Status st = old.openIndex(indexPath);
    if (!st)
        return st;
    st = old.openData(true);
    if (!st)
        return st;
    std::string dataNew = old.dataPath() + ".new";
    std::string indexNew = old.indexPath() + ".new";
    MailboxFile fresh;
    // The data file is made first: a lone "<index>.new" means the data file
    // was already replaced, and recovery relies on that.
    st = fresh.createFiles(indexNew, dataNew, false);
    if (!st)
        return st;
    // Tens of thousands of mails: records are read and written a block at a
    // time and neighbouring survivors copied in one piece, so the work per
    // mail stays a few bytes of bookkeeping, while the memory stays one block.
    std::vector<MailRecord> block(kRecordsAtOnce);
    std::vector<MailRecord> survivors;
    survivors.reserve(kRecordsAtOnce);
    for (int64_t at = 1; st && at <= old.count(); at += kRecordsAtOnce) {
        auto first = static_cast<int32_t>(at);
        int32_t n = std::min<int32_t>(kRecordsAtOnce, old.count() - first + 1);
        // A block that cannot be read whole is read record by record, so
        // that only the unreadable ones are left out.
        bool whole = old.readRecords(first, std::span(block.data(), static_cast<size_t>(n))).ok();
        survivors.clear();
        for (int32_t i = 0; i < n; ++i) {
            Result<MailRecord> r = whole ? Result<MailRecord>(block[i]) : old.readRecord(first + i);
            if (!r || r->isDeleted() || !old.dataInRange(*r))
                continue;
            r->deleted = 0;
            survivors.push_back(*r);
        }
        st = fresh.appendMailsFrom(old, survivors);
        fresh.startDataWriteback(kWritebackStep);
    }
    // The new files are not live before the renames, so their header goes
    // with the records and one sync of each file makes them complete.
    if (st)
        st = fresh.writeHeader();
    if (st)
        st = fresh.sync();
    fresh.close();
    if (!st) {
        ::unlink(dataNew.c_str());
        ::unlink(indexNew.c_str());
        return st;
    }
    faultPoint();
    if (std::rename(dataNew.c_str(), old.dataPath().c_str()) != 0) {
        ::unlink(dataNew.c_str());
        ::unlink(indexNew.c_str());
        return makeError(kErrNoData, "cannot replace " + old.dataPath(), ErrorKind::LocalFile);
    }
    syncFolderOf(indexNew);
    faultPoint();
    if (std::rename(indexNew.c_str(), old.indexPath().c_str()) != 0) {
        // The next opening finishes it (finishInterruptedCompaction).
        return makeError(kErrNoData, "cannot replace " + old.indexPath(), ErrorKind::LocalFile);
    }
    syncFolderOf(indexNew);
    return Status::success();
}

bool compactMailbox(const std::string& indexPath, const MailboxLock& lock, MailboxPrompter& ui) {
    if (!lock.unlock(ui))
        return false;
    if (!hasDeletedMails(indexPath)) {
        ui.show("There is no need to compact.", MessageIcon::Information);
        return false;
    }
    if (!ui.ask("This will remove permanently the deleted items.\nDo you want to continue?",
                MessageIcon::Question)) {
        return false;
    }
    struct statvfs fs;
    struct stat st;
    long long dataSize = ::stat(dataPathOf(indexPath).c_str(), &st) == 0 ? st.st_size : 0;
    if (::statvfs(folderOf(indexPathOf(indexPath)).c_str(), &fs) == 0) {
        unsigned long long freeBytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
        if (freeBytes < static_cast<unsigned long long>(dataSize) + 5000000ull) {
            ui.show("There is not enough free disk space.", MessageIcon::Stop);
            return false;
        }
    }
    Status done = compactPair(indexPath);
    if (!done) {
        ui.show(done.error().text, MessageIcon::Stop);
        return false;
    }
    return true;
}

}  // namespace viv::store
