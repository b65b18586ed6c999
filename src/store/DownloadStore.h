#pragma once
// Mails kept for the local Inbox: each one a "dwnld<n>.eml" file in the
// program folder, which the composer program imports and deletes.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace viv::store {

// Writes `mail` in full (NUL bytes included) to a temporary name that does
// not match "dwnld*.eml", fsyncs it, then gives it the first free name
// "dwnld<n>.eml" (n from 1) without ever replacing an existing file, and
// fsyncs the folder. Returns the final path. On any failure nothing named
// "dwnld*.eml" is left behind and the error says why.
Result<std::string> StoreDownloaded(const std::string& folder, std::string_view mail);

// Exactly-once storing of a mail that has an identity on the server, in
// three steps with the identity remembered in between:
//   StageDownload    the mail goes, flushed, to a hidden name made from the
//                    account section and the identity;
//   (the caller journals the identity)
//   PublishStaged    the staged file takes the first free "dwnld<n>.eml";
//   (only then may the mail leave the server).
// After a kill anywhere in between, RecoverStaged at the start of the next
// check publishes every staged file whose identity counts as seen and
// deletes the others (their mails were never deleted on the server and are
// downloaded again).
std::string stagedDownloadName(std::string_view section, std::string_view id);
Result<std::string> StageDownload(const std::string& folder, std::string_view section, std::string_view id,
                                  std::string_view mail);
Result<std::string> PublishStaged(const std::string& folder, const std::string& stagedPath);
// Removes a staged file whose identity could not be remembered.
void DiscardStaged(const std::string& stagedPath);
// `seenLists` hold the identities that count as seen for the section.
// Returns how many staged files were published.
Result<int> RecoverStaged(const std::string& folder, std::string_view section,
                          std::initializer_list<const std::vector<std::string>*> seenLists);

// Writes `mail` to a new private temporary file for viewing: prefix "GFX",
// suffix ".eml", mode 0600. Returns its path.
Result<std::string> WriteViewFile(std::string_view mail);

}  // namespace viv::store
