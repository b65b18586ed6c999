/*
 * Small POSIX file helpers on raw descriptors: read and write loops that retry on EINTR, bounded
 * whole-file reading, path splitting and joining, atomic replacement through a temporary file and
 * rename, and recursive folder creation. Failures with a reason come back as Result or Status of
 * kind LocalFile; the rest return bool.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace viv {

UniqueFd openFile(const std::string& path, int flags, unsigned mode) {
    return UniqueFd(::open(path.c_str(), flags, static_cast<mode_t>(mode)));
}

Result<std::string> readAllBounded(int fd, size_t maxBytes, size_t sizeHint) {
    std::string out;
    // The reservation follows the size hint but never exceeds the cap, so a wrong hint cannot
    // reserve more than maxBytes.
    out.reserve(std::min(sizeHint, maxBytes));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int e = errno;
            return makeError(e, std::strerror(e), ErrorKind::LocalFile);
        }
        if (n == 0)
            break;
        // Checked before appending, so the result never exceeds maxBytes; a file of exactly
        // maxBytes is accepted.
        if (out.size() + static_cast<size_t>(n) > maxBytes)
            return makeError(EFBIG, "file too large", ErrorKind::LocalFile);
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

bool syncFile(int fd) {
    return ::fsync(fd) == 0;
}

void syncFolder(const std::string& folder) {
    UniqueFd fd = openFile(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd)
        ::fsync(fd.get());
}

// A short write continues where it stopped; EINTR retries, and any other error returns false with
// errno left by write.
bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool readAllAt(int fd, void* buffer, size_t size, int64_t offset) {
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 means the file ended before size bytes were read, which fails like an
        // error and also stops the loop.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool writeAllAt(int fd, const void* data, size_t size, int64_t offset) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

Result<std::string> readWholeFile(const std::string& path, size_t maxBytes) {
    // Non-blocking, so a FIFO in the file's place is refused below instead of
    // waiting for a writer that never comes.
    UniqueFd fd = openFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (!fd)
        return makeError(errno, std::strerror(errno), ErrorKind::LocalFile);
    struct stat st;
    // Folders, FIFOs and devices are refused; when fstat succeeded errno may be 0, so EISDIR is
    // used as the code.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = errno ? errno : EISDIR;
        return makeError(e, "not a regular file", ErrorKind::LocalFile);
    }
    // The size is checked first to fail fast, and readAllBounded keeps the cap in case the file
    // grows during the read.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        return makeError(EFBIG, "file too large", ErrorKind::LocalFile);
    return readAllBounded(fd.get(), maxBytes, static_cast<size_t>(st.st_size));
}

std::string folderOf(const std::string& path) {
    // Examples: "a/b" gives "a", "/b" gives "/", and "b" gives ".".
    size_t p = path.find_last_of('/');
    if (p == std::string::npos)
        return ".";
    if (p == 0)
        return "/";
    return path.substr(0, p);
}

std::string baseName(const std::string& path) {
    size_t p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// An empty first part returns b as is; otherwise exactly one slash joins the parts, so
// joinPath("/x/", "/y") is "/x/y".
std::string joinPath(std::string_view a, std::string_view b) {
    if (a.empty())
        return std::string(b);
    std::string r(a);
    if (r.back() != '/')
        r.push_back('/');
    while (!b.empty() && b.front() == '/') b.remove_prefix(1);
    r.append(b);
    return r;
}

Status writeFileAtomically(const std::string& path, std::string_view data, unsigned mode) {
    std::string dir = folderOf(path);
    // The temporary file is hidden and sits in the target's folder, so rename replaces the target
    // in one step on the same file system.
    std::string tmpl = joinPath(dir, "." + baseName(path) + ".tmpXXXXXX");
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    UniqueFd fd(::mkstemp(name.data()));
    if (!fd)
        return makeError(errno, std::string("cannot create a file in ") + dir + ": " + std::strerror(errno),
                         ErrorKind::LocalFile);
    bool ok =
        ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), data.data(), data.size()) && syncFile(fd.get());
    int e = errno;
    // A failed close counts as a failed write, since a write error may surface only at close; on
    // any failure the temporary file is removed.
    ok = fd.close() && ok;
    if (ok && ::rename(name.data(), path.c_str()) != 0) {
        e = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(name.data());
        return makeError(e, std::string("cannot write ") + path + ": " + std::strerror(e),
                         ErrorKind::LocalFile);
    }
    // The folder is synced after rename so that the new entry itself is on disk.
    syncFolder(dir);
    return Status::success();
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeFolders(const std::string& path, unsigned mode) {
    if (path.empty())
        return false;
    if (isDirectory(path))
        return true;
    std::string parent = folderOf(path);
    // Parents are made first, stopping at "." or "/". EEXIST is allowed so that a folder made at
    // the same time is no error, and the final check refuses a non-folder at the path.
    if (parent != path && parent != "." && parent != "/" && !makeFolders(parent, mode))
        return false;
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return false;
    return isDirectory(path);
}

}  // namespace viv
