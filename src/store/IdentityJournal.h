#pragma once
// "uidl.journal" beside uidl.ini: the identities of mails stored for the
// Inbox since uidl.ini was last written for their account, one line each,
// appended and flushed to the disk before the mail may leave the server. A
// check that is killed or cut off part-way thus still knows what it stored;
// the next full write of the account's section in uidl.ini takes the lines
// over and drops them from here. uidl.ini itself keeps its own format.
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace viv::store {

// The journal that belongs to the uidl.ini at `uidlPath`.
std::string identityJournalPathFor(const std::string& uidlPath);

// Appends one line (`section`, `id`) and fsyncs it. A torn last line left by
// an earlier crash is ended first, so it cannot swallow this one.
Status AppendJournaledId(const std::string& journalPath, std::string_view section, std::string_view id);

// The identities journaled for `section`, oldest first. Lines that are torn,
// damaged, longer than a line may be, or beyond the size a journal may reach
// are ignored; a missing file gives none.
std::vector<std::string> LoadJournaledIds(const std::string& journalPath, std::string_view section);

// Drops the lines of `section` (the other sections' lines stay); removes the
// file when nothing is left.
Status ClearJournaledIds(const std::string& journalPath, std::string_view section);

// Lines and files beyond these are not read.
inline constexpr size_t kMaxJournalLine = 8 * 1024;
inline constexpr size_t kMaxJournalBytes = 256u << 20;

}  // namespace viv::store
