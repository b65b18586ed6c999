#include "store/OpenMailFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace viv::store {

Result<int> openMailFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return Error{errno, std::strerror(errno)};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error{EINVAL, "not a regular file: " + path};
    }
    // Regular files ignore O_NONBLOCK for reads, but clear it all the same.
    ::fcntl(fd, F_SETFL, 0);
    return fd;
}

}  // namespace viv::store
