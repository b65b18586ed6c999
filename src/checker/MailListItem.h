#pragma once
// One row of a check result: what the report list shows for a mail and how
// the actions find it again on the server.
#include <cstdint>
#include <string>

namespace viv {

struct MailListItem {
    std::string from;      // decoded From header
    std::string subject;   // decoded Subject header
    std::string dateText;  // formatted for the list ("hh:mm:ss" today, else "yyyy.mm.dd")
    std::string sizeText;  // formatted for the list ("1023", "1.0K", "1.0M")
    int64_t number = 0;    // message number on the server, 1-based
    std::string uid;       // identity on the server; empty for POP3 without UIDL
    bool hasAttachments = false;
    int state = 0;
    bool isNew = false;

    bool operator==(const MailListItem&) const = default;
};

}  // namespace viv
