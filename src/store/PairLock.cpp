/*
 * Takes a pair's file lock, with an optional time limit, and restores a pair after a crashed
 * compaction or import. The lock is always taken on the index path, whichever of the two paths is
 * given. Which ".new" files exist next to the pair decides the repair.
 */
#include "store/PairLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/Files.h"
#include "store/FaultPoint.h"
#include "store/MailboxPaths.h"
#include "store/PendingImport.h"
#include "store/SyncFolder.h"

namespace viv::store {

PairLock::PairLock(const std::string& path, int waitMs) {
    std::string index = indexPathOf(path);
    if (waitMs < 0) {
        lock_ = std::make_unique<FileLock>(index, FileLock::Mode::Wait);
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        lock_ = std::make_unique<FileLock>(index, FileLock::Mode::Try);
        // With waitMs 0 only one try is made; with 100 there are about five tries 20 ms apart. A
        // failed last try stays in lock_, so locked() reports false.
        if (lock_->locked() || std::chrono::steady_clock::now() >= deadline)
            return;
        lock_.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

void finishCompaction(const std::string& path) {
    std::string indexNew = indexPathOf(path) + ".new";
    std::string dataNew = dataPathOf(path) + ".new";
    bool haveIndex = fileExists(indexNew);
    bool haveData = fileExists(dataNew);
    if (!haveIndex && !haveData)
        return;
    faultPoint();
    if (haveIndex && !haveData) {
        std::rename(indexNew.c_str(), indexPathOf(path).c_str());
    } else {
        if (haveData)
            ::unlink(dataNew.c_str());
        if (haveIndex)
            ::unlink(indexNew.c_str());
    }
    // Syncs the folder so the rename or the removals survive a crash.
    syncFolderOf(indexNew);
}

}  // namespace

void finishInterruptedCompaction(const std::string& path) {
    finishCompaction(path);
    // Before any operation may renumber or move the records that a note
    // names, so that what it proves is still there to see.
    settlePendingImport(path);
}

}  // namespace viv::store
