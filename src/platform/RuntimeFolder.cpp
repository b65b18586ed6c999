/*
 * Finds or creates the per-user runtime folder and its sub-folders, putting each through the same
 * owner and mode test on every call. Nothing is cached, so a folder removed between calls is made
 * again.
 */
#include "platform/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"

namespace viv {

static Status ensurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return makeError(errno, "cannot create " + path + ": " + std::strerror(errno), ErrorKind::LocalFile);
    struct stat st;
    // lstat does not follow a symlink, so a link placed at the path fails the directory test
    // below.
    if (::lstat(path.c_str(), &st) != 0)
        return makeError(errno, "cannot use " + path, ErrorKind::LocalFile);
    // Example: a folder with mode 0755 gives 0755 & 0077 = 0055, which is not zero, so it is
    // refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0)
        return makeError(EPERM, "unsafe runtime folder " + path, ErrorKind::LocalFile);
    return Status::success();
}

Result<std::string> runtimeFolder() {
    std::string base;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg && isDirectory(xdg)) {
        base = joinPath(xdg, "vivorizud");
    } else {
        base = "/tmp/vivorizud-" + std::to_string(::getuid());
    }
    Status s = ensurePrivateFolder(base);
    if (!s)
        return s.error();
    return base;
}

Result<std::string> runtimeSubfolder(const std::string& name) {
    auto base = runtimeFolder();
    if (!base)
        return base.error();
    std::string path = joinPath(*base, name);
    Status s = ensurePrivateFolder(path);
    if (!s)
        return s.error();
    return path;
}

}  // namespace viv
