#pragma once
// The note an import leaves beside a pair while it commits, so that an import
// killed between committing the mailbox and deleting its source files does
// not import those files a second time.
//
// The note names, for every mail of the batch, the record the commit makes
// (number, data offset and size) and the source file (name in the pair's
// folder, device, inode). It reaches the disk before the count is written
// and is removed once the sources are gone. Whoever takes the pair's lock
// next settles it: a source is deleted only when the mailbox proves that its
// mail is in: the counted record has that offset and size and its bytes equal
// the file's. Anything else (the commit never happened, the file was
// replaced, the note is damaged) leaves the source to be imported again: at
// worst a duplicate, never a lost mail.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace viv::store {

struct PendingSource {
    int32_t record = 0;      // number of the record the commit makes
    int32_t dataOffset = 0;  // where its mail was copied in the data file
    int32_t dataSize = 0;    // bytes copied: the whole source file
    uint64_t device = 0;     // the source file as it was imported
    uint64_t inode = 0;
    std::string name;  // "dwnld*.eml" in the pair's folder
};

// At most this many sources in one note (an import commits in batches of it).
inline constexpr size_t kMaxPendingSources = 4096;

// "<index>.import" of the pair named by either of its paths.
std::string pendingImportPathOf(const std::string& pairPath);

// The note's text, and the sources read back from it: nullopt when the text
// is not exactly such a note (bad first line, a malformed line, a name that
// is not a download file's, more than kMaxPendingSources lines).
std::string formatPendingImport(const std::vector<PendingSource>& sources);
std::optional<std::vector<PendingSource>> parsePendingImport(std::string_view text);

// Writes the note through a temporary file, synced, renamed into place and
// the folder synced. Call with the pair's lock held, before the commit.
Status writePendingImport(const std::string& pairPath, const std::vector<PendingSource>& sources);

// Removes the note (and the folder entry reaches the disk).
void removePendingImport(const std::string& pairPath);

// Settles a note left by an interrupted import: deletes each source whose
// mail the pair proves it holds, then the note. Call with the pair's lock
// held, before anything else reads or writes the pair.
void settlePendingImport(const std::string& pairPath);

}  // namespace viv::store
