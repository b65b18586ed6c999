#pragma once
// Opening a mail file given by a user or left by the checker.
#include <string>

#include "base/Result.h"
#include "platform/UniqueFd.h"

namespace viv::store {

// Opens a regular file for reading (no symlink followed at the last step, a
// FIFO or device refused without blocking).
Result<UniqueFd> openMailFile(const std::string& path);

}  // namespace viv::store
