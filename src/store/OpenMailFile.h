#pragma once
// Opening a mail file given by a user or left by the checker.
#include <string>

#include "base/Result.h"

namespace viv::store {

// Opens a regular file for reading (no symlink followed at the last step, a
// FIFO or device refused without blocking). The caller closes the fd.
Result<int> openMailFile(const std::string& path);

}  // namespace viv::store
