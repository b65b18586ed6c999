/*
 * Creates a uniquely named file in the runtime "tmp" subfolder with mkstemps, which replaces the
 * six X's and keeps the last suffix.size() characters fixed.
 */
#include "platform/PrivateTemp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Files.h"
#include "platform/RuntimeFolder.h"

namespace viv {

Result<TempFile> createPrivateTempFile(const std::string& prefix, const std::string& suffix) {
    auto dir = runtimeSubfolder("tmp");
    if (!dir)
        return dir.error();
    std::string tmpl = joinPath(*dir, prefix + "XXXXXX" + suffix);
    // mkstemps rewrites the template in place, so it gets a writable NUL-terminated copy, and the
    // final name is read back from it.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return makeError(errno, std::string("cannot create a temporary file: ") + std::strerror(errno),
                         ErrorKind::LocalFile);
    ::fchmod(fd, 0600);
    return TempFile{std::string(name.data()), fd};
}

}  // namespace viv
