#pragma once
// The commands of an account page (its context menu, its buttons and keys).

namespace viv::murex {

enum class PageCommand {
    View,          // "View" ("Web View" on webmail pages)
    Reply,         // "Reply"
    CheckMailbox,  // "Check Mailbox"
    RunExternal,   // "Run External" ("Run Web Browser" on webmail pages)
    SaveToInbox,   // "Save to Inbox"
    Delete,        // "Delete"
    OpenWebPage,   // "Open Web Page" (POP3 and IMAP)
    LinkWebPage,   // "Link Web Page..." (POP3 and IMAP)
};

}  // namespace viv::murex
