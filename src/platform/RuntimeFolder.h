#pragma once
// The user's private runtime folder for this system (locks, local sockets,
// private temporary files): $XDG_RUNTIME_DIR/vivorizud, else
// /tmp/vivorizud-<uid>. Created with mode 0700 and refused when another user
// owns it or others can write it.
#include <string>

#include "base/Result.h"

namespace viv {

Result<std::string> runtimeFolder();
// A sub-folder of the runtime folder, created 0700.
Result<std::string> runtimeSubfolder(const std::string& name);

}  // namespace viv
