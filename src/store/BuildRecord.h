#pragma once
// The list entry of a mail file: sender, subject, date and the attachment
// flag taken from its header.
#include <ctime>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "store/MailRecord.h"

namespace viv::store {

// Headers longer than this are read only this far (a 10 MB Subject still
// gives its first 99 characters).
inline constexpr size_t kMaxHeaderRead = 1u << 20;

// The header block of a mail open on fd, read from offset 0 (the file
// position is not used): the lines up to the first empty one (a line of only
// CRs counts as empty), each ended by CR LF, at most kMaxHeaderRead bytes.
Result<std::string> readHeaderBlock(int fd);

// A record for a mail with this header block: status 3, party = the decoded
// From reduced to names, subject = the decoded Subject, dateText = the mail's
// Date in local time, or `now` when it has none that parses, hasAttachments
// from the Content-Type. A header that cannot be parsed gives empty texts and
// the time `now`; this never fails.
MailRecord buildRecordFromHeader(std::string_view header, std::time_t now);

// BuildRecord of a mail file: fails only when the file cannot be read.
Result<MailRecord> BuildRecord(const std::string& emlPath);

// A From value reduced to its names: pieces split at "," and ";"; each gives
// the name before "<" (trimmed, without double quotes, "\(" and "\)" made
// plain) or, without a name, the address between "<" and ">"; the pieces are
// joined with "; ". A "<" without a ">" after it leaves the value as it is.
std::string reduceToNames(std::string_view from);

// "yy-MM-dd HH:MM" of a time in local time (at most 19 characters).
std::string listDateText(std::time_t t);

// s cut to at most maxBytes, never in the middle of a UTF-8 sequence when the
// local code page is UTF-8.
std::string cutText(std::string_view s, size_t maxBytes);

}  // namespace viv::store
