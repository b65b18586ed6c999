#pragma once
// What a click on a link in the message view does. A mail is written by
// strangers, so only two kinds of link do anything: mailto opens a compose
// window (never with an attachment, which would send a file of the reader's
// choosing by the sender's), and http/https go to the user's browser.
#include <string>
#include <string_view>

#include "composer/ComposeForm.h"

namespace viv::composer {

enum class LinkKind { Ignore, Compose, Browser };

struct LinkAction {
    LinkKind kind = LinkKind::Ignore;
    ComposeForm form;  // Compose: the form the hand-off rules make of the URL, without attachments
    std::string url;   // Browser: the URL to open
};

// "mailto:" (any case) gives Compose; "http://" or "https://" (any case) with
// no blank or control character gives Browser; everything else, relative
// links, file:, javascript: and data: included, gives Ignore.
LinkAction linkActionFor(std::string_view url);

}  // namespace viv::composer
