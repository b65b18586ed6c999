#pragma once
// An advisory lock that serialises writers of one file across processes. The
// lock lives on a file in the runtime folder named after the locked path, so
// the locked file itself can be replaced by rename while the lock is held.
#include <string>

namespace viv {

class FileLock {
  public:
    enum class Mode { Wait, Try };
    // Takes the lock for `path`. locked() tells whether it was taken (Try mode
    // may fail when another process holds it; Wait mode fails only when the
    // lock file cannot be made).
    explicit FileLock(const std::string& path, Mode mode = Mode::Wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The lock file name for a path (exposed for tests).
std::string lockNameFor(const std::string& path);

}  // namespace viv
