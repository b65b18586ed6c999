#pragma once
#include <string>

namespace viv::webmail {

// One mail found in a site's list page.
struct WebMailItem {
    std::string uid;                          // the site's identifier: [UID] of download and delete
    std::string sender, subject, date, size;  // cleaned texts as the site shows them
    bool attach = false;
    bool seen = false;
    int mailbox = 0;  // position of the rule mailbox whose pages listed it
};

}  // namespace viv::webmail
