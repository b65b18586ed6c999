/*
 * Serialises writers of a path with flock on a separate file in the runtime folder's locks
 * subfolder, named by lockNameFor from the absolute path. The lock is held while the descriptor is
 * open, and the destructor's close releases it.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>

#include "platform/Files.h"
#include "platform/RuntimeFolder.h"

namespace viv {

// A relative path is made absolute from the current folder so that relative and absolute names of
// one file share a lock; if the folder cannot be read, the path stays as given.
static std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf))
        return joinPath(buf, path);
    return path;
}

std::string lockNameFor(const std::string& path) {
    std::string abs = absolutePath(path);
    std::string name;
    for (char c : abs) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-' || c == '_';
        name.push_back(plain ? c : '_');
    }
    // Only the last 150 characters are kept, so the name stays short while keeping the end of the
    // path.
    if (name.size() > 150)
        name = name.substr(name.size() - 150);
    // The hash keeps paths that differ only in replaced characters apart.
    return name + "." + std::to_string(std::hash<std::string>{}(abs)) + ".lock";
}

FileLock::FileLock(const std::string& path, Mode mode) {
    auto dir = runtimeSubfolder("locks");
    if (!dir)
        return;
    std::string lockPath = joinPath(*dir, lockNameFor(path));
    // O_NOFOLLOW refuses a symlink in the lock file's place, and mode 0600 keeps the file to its
    // owner.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    int op = LOCK_EX | (mode == Mode::Try ? LOCK_NB : 0);
    int r;
    do {
        r = ::flock(fd, op);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace viv
