#pragma once
// The advisory lock of one mailbox pair, held for the whole of an operation
// that writes it: the mailbox window, an import started by the checker and a
// send storing into the Outbox may run at once in different processes.
#include <memory>
#include <string>

#include "platform/FileLock.h"

namespace viv::store {

class PairLock {
  public:
    // Takes the lock of the pair named by `path` (either of its paths),
    // waiting at most waitMs (< 0: without limit).
    explicit PairLock(const std::string& path, int waitMs = -1);
    bool locked() const { return lock_ && lock_->locked(); }

  private:
    std::unique_ptr<FileLock> lock_;
};

// Puts a compaction that was interrupted back in order; call with the pair's
// lock held, before reading the pair. While both "<data>.new" and
// "<index>.new" exist no rename has happened yet and they are discarded;
// when only "<index>.new" is left the data file was already replaced, so the
// new index is put in place too. Then an import interrupted after its commit
// is settled (settlePendingImport), before anything renumbers the records
// its note names.
void finishInterruptedCompaction(const std::string& path);

}  // namespace viv::store
