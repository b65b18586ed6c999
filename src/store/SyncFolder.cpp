#include "store/SyncFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/Files.h"

namespace viv::store {

void syncFolderOf(const std::string& path) {
    int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace viv::store
