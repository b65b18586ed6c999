#pragma once
// Viewing a stored mail: its record is marked read and its bytes copied to a
// private temporary file that the message view shows and removes when it
// closes.
#include <cstdint>
#include <string>

#include "base/Result.h"

namespace viv::store {

struct MailViewCopy {
    std::string path;        // "AFX<random>.eml" (".htm" for a stored page) in the private temporary folder
    bool wasUnread = false;  // the record was unread and is now stored as read
};

// Under the pair's lock: reads record `number`, clears its unread bit (written
// back before the copy, so the list shows it read even when the copy fails),
// and copies its mail to a new private temporary file created exclusively
// with an unpredictable name. Errors: "Failed to read mail list." (index or
// record unreadable), "Failed to open temp file.", "Failed to find mail
// data."; no file is left behind on failure.
Result<MailViewCopy> copyMailForView(const std::string& indexPath, int32_t number);

}  // namespace viv::store
