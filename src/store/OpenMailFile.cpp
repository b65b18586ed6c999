#include "store/OpenMailFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Files.h"

namespace viv::store {

Result<UniqueFd> openMailFile(const std::string& path) {
    UniqueFd fd = openFile(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (!fd)
        return makeError(errno, std::strerror(errno), ErrorKind::LocalFile);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return makeError(EINVAL, "not a regular file: " + path, ErrorKind::LocalFile);
    // Regular files ignore O_NONBLOCK for reads, but clear it all the same.
    ::fcntl(fd.get(), F_SETFL, 0);
    return fd;
}

}  // namespace viv::store
