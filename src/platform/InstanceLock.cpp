/*
 * Holds an exclusive flock on a file named after the lock in the runtime "locks" folder; the lock
 * lasts while the descriptor stays open, and the destructor closes it.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/RuntimeFolder.h"

namespace viv {

std::unique_ptr<InstanceLock> InstanceLock::tryAcquire(const std::string& name) {
    auto dir = runtimeSubfolder("locks");
    if (!dir)
        return nullptr;
    std::string safe;
    // Slashes and NULs become underscores, so any name maps to a single file inside the locks
    // folder.
    for (char c : name) safe.push_back((c == '/' || c == '\0') ? '_' : c);
    std::string path = joinPath(*dir, safe + ".mutex");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    // LOCK_NB makes a lock held elsewhere fail at once instead of blocking.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
    ::close(fd_);
}

}  // namespace viv
