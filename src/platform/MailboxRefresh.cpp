#include "platform/MailboxRefresh.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/Strings.h"
#include "platform/Files.h"
#include "platform/RuntimeFolder.h"

namespace viv {

namespace {

// A refresh line is a few bytes; anything longer is not one.
constexpr size_t kMaxLine = 64;

bool socketAddress(const std::string& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

Error socketError(const std::string& what, const std::string& path, int err) {
    return makeError(err, what + " " + path + ": " + std::strerror(err), ErrorKind::LocalFile);
}

// One line from an accepted sender. Senders write the whole line right after
// connecting, so a short receive time-out only guards against a sender that
// connects and says nothing.
std::string readLine(int fd) {
    timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string line;
    char buf[kMaxLine];
    while (line.size() < kMaxLine && line.find('\n') == std::string::npos) {
        ssize_t n = ::recv(fd, buf, kMaxLine - line.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    return line;
}

}  // namespace

std::string windowSocketPath(const std::string& windowTitle) {
    Result<std::string> folder = runtimeFolder();
    if (!folder)
        return {};
    return joinPath(*folder, windowTitle);
}

std::string mailboxWindowSocketPath() {
    return windowSocketPath(kMailboxWindowTitle);
}

bool postRefreshTo(const std::string& socketPath, RefreshCode code) {
    sockaddr_un addr;
    if (!socketAddress(socketPath, addr))
        return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return false;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return false;
    std::string line = format("%d %d\n", kMailboxRefreshMessage, static_cast<int>(code));
    return ::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

bool postMailboxRefresh(RefreshCode code) {
    return postRefreshTo(mailboxWindowSocketPath(), code);
}

std::optional<RefreshCode> parseRefreshLine(const std::string& line) {
    size_t end = line.find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    std::string_view text(line.data(), end);
    size_t space = text.find(' ');
    if (space == std::string_view::npos || text.substr(0, space) != std::to_string(kMailboxRefreshMessage))
        return std::nullopt;
    std::string_view number = text.substr(space + 1);
    int code = 0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), code);
    if (ec != std::errc() || ptr != number.data() + number.size() || number.empty())
        return std::nullopt;
    switch (code) {
        case static_cast<int>(RefreshCode::ReloadInbox):
        case static_cast<int>(RefreshCode::ReloadOutbox):
        case static_cast<int>(RefreshCode::ImportDownloads):
            return static_cast<RefreshCode>(code);
        default:
            return std::nullopt;
    }
}

Result<RefreshListener> RefreshListener::listenFor(const std::string& windowTitle) {
    std::string path = windowSocketPath(windowTitle);
    if (path.empty())
        return makeError(ENOENT, "no runtime folder for " + windowTitle, ErrorKind::LocalFile);
    return listenAt(path);
}

Result<RefreshListener> RefreshListener::listenAt(const std::string& socketPath) {
    sockaddr_un addr;
    if (!socketAddress(socketPath, addr))
        return socketError("cannot listen at", socketPath, ENAMETOOLONG);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return socketError("cannot listen at", socketPath, errno);
    // Only one mailbox window runs (the instance lock sees to that), so a
    // socket already there was left by one that crashed.
    ::unlink(socketPath.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), 8) != 0)
        return socketError("cannot listen at", socketPath, errno);
    return RefreshListener(std::move(fd), socketPath);
}

RefreshListener::RefreshListener(UniqueFd socket, std::string path)
    : socket_(std::move(socket)), path_(std::move(path)) {}

RefreshListener::RefreshListener(RefreshListener&& other) noexcept
    : socket_(std::move(other.socket_)), path_(std::exchange(other.path_, std::string())) {}

RefreshListener& RefreshListener::operator=(RefreshListener&& other) noexcept {
    if (this != &other) {
        if (socket_)
            ::unlink(path_.c_str());
        socket_ = std::move(other.socket_);
        path_ = std::exchange(other.path_, std::string());
    }
    return *this;
}

RefreshListener::~RefreshListener() {
    if (socket_)
        ::unlink(path_.c_str());
}

void RefreshListener::drain(const std::function<void(RefreshCode)>& onCode) {
    for (;;) {
        UniqueFd client(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) {
            if (errno == EINTR)
                continue;
            return;  // EAGAIN: nobody else waiting
        }
        if (std::optional<RefreshCode> code = parseRefreshLine(readLine(client.get())))
            onCode(*code);
    }
}

}  // namespace viv
