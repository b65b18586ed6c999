#pragma once
// The mailbox mode runs in one process only. The first holds the instance
// lock and listens on a local socket in the runtime folder; a later start
// sends it the mailbox it was asked to open ("OPEN <index path>\n") and ends,
// and the running window raises itself and opens that mailbox.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "platform/LocalLineSocket.h"

namespace viv::composer {

inline constexpr const char* kMailboxModeLock = "MUTEX_MAILBOXMODE";
// Paths longer than this are not handed over.
inline constexpr size_t kMaxHandedPath = 4096;

// The socket of the running mailbox window's open requests, or empty when
// there is no runtime folder.
std::string mailboxOpenSocketPath();

// "OPEN <path>\n", or empty for a path that is empty, longer than
// kMaxHandedPath or holds a control character.
std::string mailboxOpenLine(std::string_view indexPath);
// The path of one received line, or nullopt when it is not a request.
std::optional<std::string> parseMailboxOpenLine(std::string_view line);

// Sends the request; false when nothing listens at socketPath.
bool sendMailboxOpen(const std::string& socketPath, std::string_view indexPath);
// Sends the request, retrying for up to waitMs while the first process has
// its lock but not yet its socket. False when no one ever took it.
bool handOverMailbox(const std::string& socketPath, std::string_view indexPath, int waitMs);

// The running window's end: a listening socket (non-blocking) that it
// watches; removed when the object goes.
class MailboxOpenListener {
  public:
    // Binds at socketPath, replacing a socket a crashed process left behind
    // (only the lock holder listens, so no live one is there).
    static Result<MailboxOpenListener> listenAt(const std::string& socketPath);

    int fd() const { return socket_.fd(); }
    const std::string& path() const { return socket_.path(); }

    // Takes every waiting sender without blocking and calls onOpen with each
    // path received; other lines are dropped.
    void drain(const std::function<void(const std::string&)>& onOpen);

  private:
    explicit MailboxOpenListener(LocalLineListener socket) : socket_(std::move(socket)) {}
    LocalLineListener socket_;
};

}  // namespace viv::composer
