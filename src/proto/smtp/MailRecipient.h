#pragma once
// A recipient (or the sender) of a mail: the display name and the address
// used on the wire.
#include <string>
#include <string_view>
#include <vector>

namespace viv::smtp {

struct MailRecipient {
    std::string name;     // may be empty
    std::string address;  // what RCPT TO / MAIL FROM carry
};

using RecipientList = std::vector<MailRecipient>;

// Fills `list` (emptied first) from the text of a To box: pieces end at ","
// or ";"; a piece without "@" is joined with the next one (a display name
// may hold commas); in a piece with "@" the name is what comes before the
// last blank, '"' or '<' in front of the "@". Returns the number of recipients.
int parseRecipients(std::string_view toText, RecipientList& list);

// True when an address may be put into an SMTP command: not empty, no byte
// below 0x21, no DEL, no "<" or ">".
bool isSendableAddress(std::string_view address);

}  // namespace viv::smtp
