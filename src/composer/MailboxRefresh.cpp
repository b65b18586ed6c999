/*
 * Sends one refresh line, "<kMailboxRefreshMessage> <wParam>\n", to the mailbox window's Unix
 * stream socket in the runtime folder. Without a runtime folder the socket path is empty and
 * nothing is sent.
 */
#include "composer/MailboxRefresh.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "base/Strings.h"
#include "platform/Files.h"
#include "platform/RuntimeFolder.h"

namespace viv::composer {

std::string mailboxWindowSocketPath() {
    Result<std::string> folder = runtimeFolder();
    if (!folder)
        return {};
    return joinPath(*folder, kMailboxWindowTitle);
}

bool postMailboxRefresh(int wParam) {
    std::string path = mailboxWindowSocketPath();
    sockaddr_un addr{};
    // The path and its terminating NUL must fit in sun_path, so a size equal to sizeof sun_path is
    // already refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string line = format("%d %d\n", kMailboxRefreshMessage, wParam);
        // MSG_NOSIGNAL turns a peer that has gone into a failed send rather than SIGPIPE. A short
        // write also counts as not sent, and the fd is closed in every case.
        sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    }
    ::close(fd);
    return sent;
}

}  // namespace viv::composer
