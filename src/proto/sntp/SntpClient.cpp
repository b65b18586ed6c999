/*
 * Performs one SNTP exchange over a connected UDP socket. resolve turns the server text into a
 * socket address. query then sends the request stamped with the current time and polls against a
 * monotonic deadline. Once the socket is readable it records T4, receives and validates the reply,
 * and computes the offset. socketError maps ECONNREFUSED to kConnectionRefused and otherwise keeps
 * errno.
 */
#include "proto/sntp/SntpClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/CheckError.h"
#include "platform/ClockSetter.h"
#include "platform/UniqueFd.h"

namespace viv::sntp {

namespace {

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
};

Result<Address> resolve(const std::string& server, int port) {
    Address a;
    std::string host = server;
    // Strips the brackets of an IPv6 literal such as [::1] so inet_pton can parse it.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.storage);
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        a.length = sizeof(sockaddr_in);
        return a;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
    if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        a.length = sizeof(sockaddr_in6);
        a.family = AF_INET6;
        return a;
    }
    // Text that cannot be a host name fails here with the same error as a failed lookup, without
    // calling getaddrinfo.
    if (!plausibleHostName(host))
        return makeError(kHostNotFound, "name not found (" + server + ")", ErrorKind::Transport);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || list == nullptr)
        return makeError(kHostNotFound, "name not found (" + server + ")", ErrorKind::Transport);
    // Only the first entry of the list is used; an address too large for sockaddr_storage counts
    // as not found.
    if (list->ai_addrlen > sizeof a.storage) {
        ::freeaddrinfo(list);
        return makeError(kHostNotFound, "name not found (" + server + ")", ErrorKind::Transport);
    }
    std::memcpy(&a.storage, list->ai_addr, list->ai_addrlen);
    a.length = list->ai_addrlen;
    a.family = list->ai_family;
    ::freeaddrinfo(list);
    return a;
}

Error socketError(int e, const char* what) {
    if (e == ECONNREFUSED)
        return makeError(kConnectionRefused, "connection refused", ErrorKind::Transport);
    return makeError(e, std::string(what) + ": " + std::strerror(e), ErrorKind::Transport);
}

// CLOCK_MONOTONIC does not move when the system clock is set, so a clock step cannot stretch or
// cut the timeout.
int64_t monotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool plausibleHostName(const std::string& name) {
    if (name.empty() || name.size() > 253)
        return false;
    size_t label = 0;
    for (char c : name) {
        if (c == '.') {
            // A leading dot or two dots in a row make an empty label; a trailing dot passes,
            // because the loop ends with label at 0.
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_';
        // label counts characters since the last dot, so a 64th character in one label fails.
        if (!ok || ++label > 63)
            return false;
    }
    return true;
}

Result<SntpResult> query(const std::string& server, int port, int timeoutMs) {
    if (port < 1 || port > 65535)
        return makeError(kWsaInvalidArgument, "invalid port", ErrorKind::Malformed);
    auto address = resolve(server, port);
    if (!address)
        return address.error();
    UniqueFd sock(::socket(address->family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock)
        return socketError(errno, "socket");
    // Connecting the UDP socket limits received datagrams to that peer and lets a closed port
    // surface as ECONNREFUSED.
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&address->storage), address->length) != 0)
        return socketError(errno, "connect");

    // This exact value is kept because parseReply requires the reply's originate time to equal it.
    NtpTimestamp sent = fromUnixNanos(systemUtcNanos());
    auto request = buildRequest(sent);
    ssize_t n;
    do {
        n = ::send(sock.get(), request.data(), request.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(request.size()))
        return socketError(n < 0 ? errno : EIO, "send");

    // A negative timeout counts as 0, which returns kWsaTimedOut on the first pass without
    // polling.
    int64_t deadline = monotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int64_t left = deadline - monotonicMs();
        if (left <= 0)
            return makeError(kWsaTimedOut, "no reply from the time server", ErrorKind::Transport);
        pollfd p{sock.get(), POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return socketError(errno, "poll");
        // poll timed out: the next pass recomputes left, finds it at or below 0 and returns the
        // timeout error.
        if (r == 0)
            continue;
        break;
    }
    // T4 is taken before recv, as soon as the datagram became readable.
    NtpTimestamp destination = fromUnixNanos(systemUtcNanos());
    // recv cuts a longer datagram to kMaxReply bytes; parseReply reads only the first 48.
    uint8_t buffer[kMaxReply] = {};
    do {
        n = ::recv(sock.get(), buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return socketError(errno, "recv");

    auto reply = parseReply(buffer, static_cast<size_t>(n), sent);
    if (!reply)
        return reply.error();
    reply->destination = destination;
    reply->offset = clockOffset(reply->originate, reply->receive, reply->transmit, destination);
    return reply;
}

}  // namespace viv::sntp
