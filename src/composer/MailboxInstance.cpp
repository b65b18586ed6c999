/*
 * Carries mailbox-open requests between processes as one "OPEN <path>\n" line on a local socket.
 * mailboxOpenLine is the single validity rule: the sender uses it to build the line, and the
 * parser reuses it to check what arrived. handOverMailbox retries sendMailboxOpen until a
 * deadline. MailboxOpenListener wraps a LocalLineListener and feeds only well-formed paths to its
 * callback.
 */
#include "composer/MailboxInstance.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/MailboxRefresh.h"

namespace viv::composer {

namespace {

constexpr std::string_view kVerb = "OPEN ";
// The longest valid line: 5 for "OPEN ", 4096 for the path and 1 for the newline, 5102 in all.
constexpr size_t kMaxLine = kVerb.size() + kMaxHandedPath + 1;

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

// Requires a newline and the exact upper-case verb, and ignores anything after the first newline.
// The path is then checked again by mailboxOpenLine, so the receiver accepts exactly what a sender
// may build.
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
    return !line.empty() && sendLocalLine(socketPath, line);
}

bool handOverMailbox(const std::string& socketPath, std::string_view indexPath, int waitMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        if (sendMailboxOpen(socketPath, indexPath))
            return true;
        // An invalid path can never be sent, so it fails at once instead of waiting. With waitMs 0
        // only one attempt is made.
        if (mailboxOpenLine(indexPath).empty() || std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Result<MailboxOpenListener> MailboxOpenListener::listenAt(const std::string& socketPath) {
    Result<LocalLineListener> socket = LocalLineListener::listenAt(socketPath);
    if (!socket)
        return socket.error();
    return MailboxOpenListener(std::move(*socket));
}

void MailboxOpenListener::drain(const std::function<void(const std::string&)>& onOpen) {
    // kMaxLine is passed as the line bound, and lines that parseMailboxOpenLine rejects are
    // dropped without a call to onOpen.
    socket_.drain(kMaxLine, [&](const std::string& line) {
        if (std::optional<std::string> path = parseMailboxOpenLine(line))
            onOpen(*path);
    });
}

}  // namespace viv::composer
