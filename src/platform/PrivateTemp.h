#pragma once
// Private temporary files: created exclusively, mode 0600, in a 0700 folder
// of the user's runtime folder.
#include <string>

#include "base/Result.h"

namespace viv {

struct TempFile {
    std::string path;
    int fd = -1;  // open for writing; the caller closes it
};

// A new file named <prefix><random><suffix> in the private temporary folder.
Result<TempFile> createPrivateTempFile(const std::string& prefix, const std::string& suffix);

}  // namespace viv
