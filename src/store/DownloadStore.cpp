#include "store/DownloadStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "base/StableHash.h"
#include "base/Strings.h"
#include "platform/Files.h"
#include "platform/PrivateTemp.h"

namespace viv::store {

namespace {

// More downloads than this waiting in one folder means something is wrong;
// stop looking for a free number.
constexpr int kMaxDownloadNumber = 1'000'000;

Error fileError(const char* what, const std::string& path, int err) {
    return makeError(err, format("%s %s: %s", what, path.c_str(), std::strerror(err)), ErrorKind::LocalFile);
}

// Gives `tmp` the first free "dwnld<n>.eml" without ever replacing a file:
// a rename that refuses to replace, or where the file system has none, a
// link (which fails when the name exists) and the unlink of `tmp`. Keeps
// `tmp` when it fails.
Result<std::string> publish(const std::string& folder, const std::string& tmp) {
    bool useLink = false;
    for (int n = 1; n <= kMaxDownloadNumber; ++n) {
        std::string path = joinPath(folder, format("dwnld%d.eml", n));
        if (!useLink) {
            if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
                syncFolder(folder);
                return path;
            }
            if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
                useLink = true;
        }
        if (useLink && ::link(tmp.c_str(), path.c_str()) == 0) {
            ::unlink(tmp.c_str());
            syncFolder(folder);
            return path;
        }
        if (errno != EEXIST)
            return fileError("cannot create", path, errno);
    }
    return makeError(EEXIST, "no free download name in " + folder, ErrorKind::LocalFile);
}

// Writes `mail` to the new file at `path`, syncs and closes it; on any
// failure the file is removed, so no partial mail is left behind.
Status writeSyncedOrRemove(UniqueFd fd, const std::string& path, std::string_view mail) {
    bool ok = writeAll(fd.get(), mail.data(), mail.size()) && syncFile(fd.get());
    int err = errno;
    if (!fd.close() && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(path.c_str());
        return fileError("cannot write", path, err ? err : EIO);
    }
    return Status::success();
}

// Staged names start with a dot and never with "dwnld", so the importer
// never takes one.
std::string stagedPrefix(std::string_view section) {
    return format(".staged-%016llx-", static_cast<unsigned long long>(stableHash64(section)));
}

}  // namespace

std::string stagedDownloadName(std::string_view section, std::string_view id) {
    std::string key(section);
    key += '\0';
    key += id;
    return stagedPrefix(section) + format("%016llx.part", static_cast<unsigned long long>(stableHash64(key)));
}

Result<std::string> StageDownload(const std::string& folder, std::string_view section, std::string_view id,
                                  std::string_view mail) {
    std::string path = joinPath(folder, stagedDownloadName(section, id));
    UniqueFd fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (!fd)
        return fileError("cannot create", path, errno);
    if (Status written = writeSyncedOrRemove(std::move(fd), path, mail); !written)
        return written.error();
    // The name must outlive a crash as well as the bytes: the identity is
    // remembered next, and a remembered mail is not downloaded again.
    syncFolder(folder);
    return path;
}

Result<std::string> PublishStaged(const std::string& folder, const std::string& stagedPath) {
    return publish(folder, stagedPath);
}

void DiscardStaged(const std::string& stagedPath) {
    ::unlink(stagedPath.c_str());
}

Result<int> RecoverStaged(const std::string& folder, std::string_view section,
                          std::initializer_list<const std::vector<std::string>*> seenLists) {
    const std::string prefix = stagedPrefix(section);
    std::unordered_set<std::string> staged;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return fileError("cannot read", folder, errno);
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name.starts_with(prefix) && name.ends_with(".part"))
            staged.emplace(name);
    }
    ::closedir(dir);
    if (staged.empty())
        return 0;
    std::unordered_set<std::string> seen;
    for (const std::vector<std::string>* list : seenLists)
        for (const std::string& id : *list) {
            std::string name = stagedDownloadName(section, id);
            if (staged.count(name))
                seen.insert(std::move(name));
        }
    int published = 0;
    for (const std::string& name : staged) {
        std::string path = joinPath(folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            ::unlink(path.c_str());
            continue;
        }
        // A second link means the link-and-unlink publish got as far as the
        // link: the mail already has its download name.
        if (!seen.count(name) || st.st_nlink > 1) {
            ::unlink(path.c_str());
            continue;
        }
        auto done = publish(folder, path);
        if (!done)
            return done.error();
        ++published;
    }
    syncFolder(folder);
    return published;
}

Result<std::string> StoreDownloaded(const std::string& folder, std::string_view mail) {
    // The temporary name starts with a dot so that the importer, which looks
    // for "dwnld*.eml", never takes a half-written file.
    std::string tmpl = joinPath(folder, ".incoming-XXXXXX");
    UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!fd)
        return fileError("cannot create a file in", folder, errno);
    ::fchmod(fd.get(), 0600);
    if (Status written = writeSyncedOrRemove(std::move(fd), tmpl, mail); !written)
        return written.error();
    auto published = publish(folder, tmpl);
    if (!published)
        ::unlink(tmpl.c_str());
    return published;
}

Result<std::string> WriteViewFile(std::string_view mail) {
    auto made = createPrivateTempFile("GFX", ".eml");
    if (!made)
        return made.error();
    UniqueFd fd(made->fd);
    bool ok = writeAll(fd.get(), mail.data(), mail.size());
    int err = errno;
    fd.reset();
    if (!ok) {
        ::unlink(made->path.c_str());
        return fileError("cannot write", made->path, err ? err : EIO);
    }
    return made->path;
}

}  // namespace viv::store
