/*
 * Builds the refresh protocol on the line sockets. A socket path is the window title joined to the
 * runtime folder. Senders write the message number and a code as one line. RefreshListener wraps a
 * LocalLineListener whose drain keeps only the lines that parse to a known code.
 */
#include "platform/MailboxRefresh.h"

#include <cerrno>
#include <charconv>

#include "base/Strings.h"
#include "platform/Files.h"
#include "platform/RuntimeFolder.h"

namespace viv {

namespace {

// A refresh line is a few bytes; anything longer is not one.
constexpr size_t kMaxLine = 64;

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
    // Example: ReloadOutbox goes out as "1080 3\n".
    return sendLocalLine(socketPath, format("%d %d\n", kMailboxRefreshMessage, static_cast<int>(code)));
}

bool postMailboxRefresh(RefreshCode code) {
    return postRefreshTo(mailboxWindowSocketPath(), code);
}

std::optional<RefreshCode> parseRefreshLine(const std::string& line) {
    size_t end = line.find('\n');
    // A line with no newline was cut off at kMaxLine or by the sender closing early, so it is not
    // taken.
    if (end == std::string::npos)
        return std::nullopt;
    std::string_view text(line.data(), end);
    size_t space = text.find(' ');
    if (space == std::string_view::npos || text.substr(0, space) != std::to_string(kMailboxRefreshMessage))
        return std::nullopt;
    std::string_view number = text.substr(space + 1);
    int code = 0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), code);
    // Rejects trailing text such as "1080 3x", an empty number and values outside the int range.
    if (ec != std::errc() || ptr != number.data() + number.size() || number.empty())
        return std::nullopt;
    // Only the three defined codes pass; "1080 4" parses as a number but yields nothing.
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
    // An empty path means runtimeFolder failed; that error is not passed on, and ENOENT is
    // reported instead.
    if (path.empty())
        return makeError(ENOENT, "no runtime folder for " + windowTitle, ErrorKind::LocalFile);
    return listenAt(path);
}

Result<RefreshListener> RefreshListener::listenAt(const std::string& socketPath) {
    Result<LocalLineListener> socket = LocalLineListener::listenAt(socketPath);
    if (!socket)
        return socket.error();
    return RefreshListener(std::move(*socket));
}

void RefreshListener::drain(const std::function<void(RefreshCode)>& onCode) {
    socket_.drain(kMaxLine, [&](const std::string& line) {
        if (std::optional<RefreshCode> code = parseRefreshLine(line))
            onCode(*code);
    });
}

}  // namespace viv
