#pragma once
// Telling an open mailbox window to reload: a line "1080 <wParam>\n" sent to
// the local socket named after the window's title in the runtime folder.
// wParam 2 reloads the Inbox, 3 the Outbox, 5 imports downloads first.
#include <string>

namespace viv::composer {

inline constexpr const char* kMailboxWindowTitle = "Quillbox - [\xed\x8e\xb8\xec\xa7\x80\xed\x95\xa8]";
inline constexpr int kMailboxRefreshMessage = 1080;

// The socket path, or empty when there is no runtime folder.
std::string mailboxWindowSocketPath();

// Sends the refresh; false when no window listens (nothing happens then).
bool postMailboxRefresh(int wParam);

}  // namespace viv::composer
