#pragma once
// Mails kept for the local Inbox: each one a "dwnld<n>.eml" file in the
// program folder, which the composer program imports and deletes.
#include <string>
#include <string_view>

#include "base/Result.h"

namespace viv {

// Writes `mail` in full (NUL bytes included) to a temporary name that does
// not match "dwnld*.eml", fsyncs it, then gives it the first free name
// "dwnld<n>.eml" (n from 1) without ever replacing an existing file, and
// fsyncs the folder. Returns the final path. On any failure nothing named
// "dwnld*.eml" is left behind and the error says why.
Result<std::string> StoreDownloaded(const std::string& folder, std::string_view mail);

// Writes `mail` to a new private temporary file for viewing: prefix "GFX",
// suffix ".eml", mode 0600. Returns its path.
Result<std::string> WriteViewFile(std::string_view mail);

}  // namespace viv
