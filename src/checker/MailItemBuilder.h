#pragma once
// A list row from a fetched mail's header.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "checker/MailListItem.h"

namespace viv {

// From and Subject decoded, the attachment flag, and the date: the Date
// header, or when that is empty the text after the last ";" of the Received
// header, as a time and as the list's text at time `now`. A mail without
// either has no date and an empty text; an unreadable one shows "00:00:00"
// and counts as local midnight of `now`'s day. Only the header block of
// `mail` is read. number, uid, size and isNew are left for the caller.
MailListItem buildMailListItem(std::string_view mail, std::time_t now);
MailListItem buildMailListItem(std::string_view mail);

// The picture in front of a row: new or seen, with or without attachments.
MailRowImage rowImage(const MailListItem& item);

// The size column's text.
std::string formatSizeText(int64_t bytes);
// Sets the row's size: the bytes and their text.
void setListSize(MailListItem& item, int64_t bytes);

}  // namespace viv
