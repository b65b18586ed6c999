/*
 * Carries one-line messages over Unix stream sockets. sendLocalLine connects and sends a line in
 * one call. LocalLineListener binds a non-blocking listening socket, and drain accepts every
 * waiting connection and passes each one's first line to a callback. Whichever object still holds
 * an open socket unlinks the path when it is replaced or destroyed, and a move passes that duty on
 * by emptying the source's path.
 */
#include "platform/LocalLineSocket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace viv {

namespace {

bool socketAddress(const std::string& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    // The path plus its terminating NUL must fit in sun_path; an empty or over-long path is
    // refused rather than truncated.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

Error listenError(const std::string& path, int err) {
    return makeError(err, "cannot listen at " + path + ": " + std::strerror(err), ErrorKind::LocalFile);
}

// One line from an accepted sender. Senders write the whole line right after
// connecting, so a short receive time-out only guards against a sender that
// connects and says nothing.
std::string readLine(int fd, size_t maxBytes) {
    timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string line;
    char buf[512];
    // Stops at the first newline or at maxBytes, and bytes that arrive after the newline in the
    // same recv stay in the line. Example: with maxBytes 64, the first recv asks for min(512, 64)
    // = 64 bytes.
    while (line.size() < maxBytes && line.find('\n') == std::string::npos) {
        size_t want = std::min(sizeof buf, maxBytes - line.size());
        ssize_t n = ::recv(fd, buf, want, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the sender closed. An error, the time-out included, ends the read with
        // whatever has arrived.
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    return line;
}

}  // namespace

bool sendLocalLine(const std::string& socketPath, std::string_view line) {
    sockaddr_un addr;
    if (!socketAddress(socketPath, addr))
        return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return false;
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; a short send counts as
    // failure.
    return ::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

Result<LocalLineListener> LocalLineListener::listenAt(const std::string& socketPath) {
    sockaddr_un addr;
    if (!socketAddress(socketPath, addr))
        return listenError(socketPath, ENAMETOOLONG);
    // Non-blocking, so accept4 in drain returns EAGAIN once no sender is waiting.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return listenError(socketPath, errno);
    ::unlink(socketPath.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), 8) != 0)
        return listenError(socketPath, errno);
    return LocalLineListener(std::move(fd), socketPath);
}

LocalLineListener::LocalLineListener(UniqueFd socket, std::string path)
    : socket_(std::move(socket)), path_(std::move(path)) {}

LocalLineListener::LocalLineListener(LocalLineListener&& other) noexcept
    : socket_(std::move(other.socket_)), path_(std::exchange(other.path_, std::string())) {}

LocalLineListener& LocalLineListener::operator=(LocalLineListener&& other) noexcept {
    if (this != &other) {
        // The path this object owned is unlinked before it takes over the other's socket and path.
        if (socket_)
            ::unlink(path_.c_str());
        socket_ = std::move(other.socket_);
        path_ = std::exchange(other.path_, std::string());
    }
    return *this;
}

LocalLineListener::~LocalLineListener() {
    if (socket_)
        ::unlink(path_.c_str());
}

void LocalLineListener::drain(size_t maxBytes, const std::function<void(const std::string&)>& onLine) {
    for (;;) {
        UniqueFd client(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) {
            if (errno == EINTR)
                continue;
            return;  // EAGAIN: nobody else waiting
        }
        // The client descriptor closes when client leaves scope at the end of each pass.
        onLine(readLine(client.get(), maxBytes));
    }
}

}  // namespace viv
