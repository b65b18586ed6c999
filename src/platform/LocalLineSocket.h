#pragma once
// One-line messages between the programs over local sockets in the runtime
// folder: a sender connects, writes its line and goes; the listening window
// watches fd() and drains the waiting senders without blocking. Both the
// mailbox window's refresh and its open requests travel this way.
#include <functional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "platform/UniqueFd.h"

namespace viv {

// Sends `line` to the socket at socketPath; false when nothing listens there
// or the line did not go out whole.
bool sendLocalLine(const std::string& socketPath, std::string_view line);

class LocalLineListener {
  public:
    // Binds at socketPath (non-blocking), replacing a socket left there by a
    // process that crashed: callers listen only while they hold the lock that
    // makes them the one listener.
    static Result<LocalLineListener> listenAt(const std::string& socketPath);

    LocalLineListener(LocalLineListener&& other) noexcept;
    LocalLineListener& operator=(LocalLineListener&& other) noexcept;
    // Removes the socket.
    ~LocalLineListener();

    int fd() const { return socket_.get(); }
    const std::string& path() const { return path_; }

    // Takes every waiting sender without blocking and calls onLine with what
    // each sent, up to and including its first newline and at most maxBytes.
    // A sender that connects and says nothing is given up after a second.
    void drain(size_t maxBytes, const std::function<void(const std::string&)>& onLine);

  private:
    LocalLineListener(UniqueFd socket, std::string path);
    UniqueFd socket_;
    std::string path_;
};

}  // namespace viv
