#pragma once
// Telling an open mailbox window to reload: a line "1080 <code>\n" sent to
// the local socket named after the window's title in the runtime folder. The
// sending programs and the mailbox window both use this one definition.
#include <functional>
#include <optional>
#include <string>

#include "base/Result.h"
#include "platform/LocalLineSocket.h"

namespace viv {

inline constexpr const char* kMailboxWindowTitle = "Quillbox - [\xed\x8e\xb8\xec\xa7\x80\xed\x95\xa8]";
inline constexpr int kMailboxRefreshMessage = 1080;

// What the mailbox window is asked to do; the numbers are the ones on the wire.
enum class RefreshCode : int {
    ReloadInbox = 2,
    ReloadOutbox = 3,
    ImportDownloads = 5,  // import the downloaded mails, then reload the Inbox
};

// The socket path for a window title, or empty when there is no runtime folder.
std::string windowSocketPath(const std::string& windowTitle);
// The mailbox window's socket path, or empty when there is no runtime folder.
std::string mailboxWindowSocketPath();

// Sends the refresh to the socket at `socketPath`; false when nothing listens.
bool postRefreshTo(const std::string& socketPath, RefreshCode code);
// Sends the refresh to the mailbox window; false when no window listens
// (nothing happens then).
bool postMailboxRefresh(RefreshCode code);

// The receiving end: owns the bound socket, which the window watches (fd()
// becomes readable when a sender connects), and removes it when it goes.
class RefreshListener {
  public:
    // Binds the socket named after `windowTitle` in the runtime folder.
    static Result<RefreshListener> listenFor(const std::string& windowTitle);
    // Binds at `socketPath`, replacing a socket a crashed window left behind.
    static Result<RefreshListener> listenAt(const std::string& socketPath);

    int fd() const { return socket_.fd(); }
    const std::string& path() const { return socket_.path(); }

    // Takes every waiting sender without blocking and calls onCode with each
    // refresh code received. Lines that are not a known refresh are dropped.
    void drain(const std::function<void(RefreshCode)>& onCode);

  private:
    explicit RefreshListener(LocalLineListener socket) : socket_(std::move(socket)) {}
    LocalLineListener socket_;
};

// The code in one received line, or nothing when the line is not a refresh
// with one of the known codes.
std::optional<RefreshCode> parseRefreshLine(const std::string& line);

}  // namespace viv
