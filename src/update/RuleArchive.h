#pragma once
// Installing a webmail-data archive into the "rule" folder. The archive is
// checked and unpacked completely into a staging folder beside "rule" (which
// starts as a copy of it); only when every entry came out whole does the
// staging folder take the place of "rule". Any bad entry fails the whole
// upgrade and leaves "rule" as it was.
#include <string>

#include "base/Result.h"

namespace viv::update {

struct ArchiveLimits {
    size_t maxEntries = 10000;
    uint64_t maxTotalBytes = 64u << 20;  // unpacked, counted as read (never trusting the header)
};

// True when an entry name is safe to unpack below a folder: relative, no
// drive letter, no "..", "." or empty components (a final "/" marks a
// folder), no NUL, no control characters. Backslashes count as separators.
bool isSafeEntryName(std::string_view name);

// Unpacks the zip at archivePath into ruleFolder as described above. Entries
// keep their date and time. Symbolic links, unsafe names, too many entries,
// too many bytes, or a CRC error fail it.
Status installRuleArchive(const std::string& archivePath, const std::string& ruleFolder,
                          const ArchiveLimits& limits = {});

}  // namespace viv::update
