#pragma once
#include <string>

namespace viv::store {

// fsync of the folder holding `path`, so that a create, rename or delete
// there survives a power cut.
void syncFolderOf(const std::string& path);

}  // namespace viv::store
