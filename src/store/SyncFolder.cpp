/*
 * Syncs the folder holding a path so its entry changes last.
 */
#include "store/SyncFolder.h"

#include "platform/Files.h"

namespace viv::store {

void syncFolderOf(const std::string& path) {
    syncFolder(folderOf(path));
}

}  // namespace viv::store
