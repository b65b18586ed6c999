#include "composer/MailboxInstance.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/MailboxRefresh.h"

namespace viv::composer {

namespace {

constexpr std::string_view kVerb = "OPEN ";
constexpr size_t kMaxLine = kVerb.size() + kMaxHandedPath + 1;

bool socketAddress(const std::string& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// One line from an accepted sender, which writes it right after connecting;
// the time-out only guards against one that connects and says nothing.
std::string readLine(int fd) {
    timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string line;
    char buf[512];
    while (line.size() < kMaxLine && line.find('\n') == std::string::npos) {
        size_t want = std::min(sizeof buf, kMaxLine - line.size());
        ssize_t n = ::recv(fd, buf, want, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    return line;
}

}  // namespace

std::string mailboxOpenSocketPath() {
    return windowSocketPath(std::string(kMailboxWindowTitle) + " open");
}

std::string mailboxOpenLine(std::string_view indexPath) {
    if (indexPath.empty() || indexPath.size() > kMaxHandedPath)
        return {};
    for (char c : indexPath) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return {};
    }
    return std::string(kVerb) + std::string(indexPath) + "\n";
}

std::optional<std::string> parseMailboxOpenLine(std::string_view line) {
    size_t end = line.find('\n');
    if (end == std::string_view::npos || line.substr(0, kVerb.size()) != kVerb)
        return std::nullopt;
    std::string path(line.substr(kVerb.size(), end - kVerb.size()));
    if (mailboxOpenLine(path).empty())
        return std::nullopt;
    return path;
}

bool sendMailboxOpen(const std::string& socketPath, std::string_view indexPath) {
    std::string line = mailboxOpenLine(indexPath);
    sockaddr_un addr;
    if (line.empty() || !socketAddress(socketPath, addr))
        return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return false;
    return ::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

bool handOverMailbox(const std::string& socketPath, std::string_view indexPath, int waitMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        if (sendMailboxOpen(socketPath, indexPath))
            return true;
        if (mailboxOpenLine(indexPath).empty() || std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Result<MailboxOpenListener> MailboxOpenListener::listenAt(const std::string& socketPath) {
    sockaddr_un addr;
    if (!socketAddress(socketPath, addr))
        return makeError(ENAMETOOLONG, "cannot listen at " + socketPath, ErrorKind::LocalFile);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return makeError(errno, "cannot listen at " + socketPath, ErrorKind::LocalFile);
    ::unlink(socketPath.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), 8) != 0)
        return makeError(errno, "cannot listen at " + socketPath + ": " + std::strerror(errno),
                         ErrorKind::LocalFile);
    return MailboxOpenListener(std::move(fd), socketPath);
}

MailboxOpenListener::MailboxOpenListener(UniqueFd socket, std::string path)
    : socket_(std::move(socket)), path_(std::move(path)) {}

MailboxOpenListener::MailboxOpenListener(MailboxOpenListener&& other) noexcept
    : socket_(std::move(other.socket_)), path_(std::exchange(other.path_, std::string())) {}

MailboxOpenListener& MailboxOpenListener::operator=(MailboxOpenListener&& other) noexcept {
    if (this != &other) {
        if (socket_)
            ::unlink(path_.c_str());
        socket_ = std::move(other.socket_);
        path_ = std::exchange(other.path_, std::string());
    }
    return *this;
}

MailboxOpenListener::~MailboxOpenListener() {
    if (socket_)
        ::unlink(path_.c_str());
}

void MailboxOpenListener::drain(const std::function<void(const std::string&)>& onOpen) {
    while (true) {
        UniqueFd client(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (std::optional<std::string> path = parseMailboxOpenLine(readLine(client.get())))
            onOpen(*path);
    }
}

}  // namespace viv::composer
