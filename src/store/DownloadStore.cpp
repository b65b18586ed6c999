#include "store/DownloadStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Strings.h"
#include "platform/Files.h"
#include "platform/PrivateTemp.h"

namespace viv {

namespace {

// More downloads than this waiting in one folder means something is wrong;
// stop looking for a free number.
constexpr int kMaxDownloadNumber = 1'000'000;

Error fileError(const char* what, const std::string& path, int err) {
    return makeError(err, format("%s %s: %s", what, path.c_str(), std::strerror(err)));
}

void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

Result<std::string> StoreDownloaded(const std::string& folder, std::string_view mail) {
    // The temporary name starts with a dot so that the importer, which looks
    // for "dwnld*.eml", never takes a half-written file.
    std::string tmpl = joinPath(folder, ".incoming-XXXXXX");
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return fileError("cannot create a file in", folder, errno);
    ::fchmod(fd, 0600);
    bool ok = writeAll(fd, mail.data(), mail.size()) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        return fileError("cannot write", tmpl, err ? err : EIO);
    }
    for (int n = 1; n <= kMaxDownloadNumber; ++n) {
        std::string path = joinPath(folder, format("dwnld%d.eml", n));
        // link() fails when the name exists, so no file is ever replaced.
        if (::link(tmpl.c_str(), path.c_str()) == 0) {
            ::unlink(tmpl.c_str());
            syncFolder(folder);
            return path;
        }
        if (errno == EPERM || errno == EOPNOTSUPP) {
            // A file system without hard links: a rename that refuses to
            // replace does the same.
            if (::renameat2(AT_FDCWD, tmpl.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
                syncFolder(folder);
                return path;
            }
        }
        if (errno != EEXIST) {
            err = errno;
            ::unlink(tmpl.c_str());
            return fileError("cannot create", path, err);
        }
    }
    ::unlink(tmpl.c_str());
    return makeError(EEXIST, "no free download name in " + folder);
}

Result<std::string> WriteViewFile(std::string_view mail) {
    auto made = createPrivateTempFile("GFX", ".eml");
    if (!made)
        return made.error();
    bool ok = writeAll(made->fd, mail.data(), mail.size());
    int err = errno;
    ::close(made->fd);
    if (!ok) {
        ::unlink(made->path.c_str());
        return fileError("cannot write", made->path, err ? err : EIO);
    }
    return made->path;
}

}  // namespace viv
