/*
 * A TCP stream over a non-blocking socket, with every wait cut into bounded poll() calls. connect
 * resolves the host and tries the listed addresses in turn through connectBounded. It keeps the
 * first socket that connects, with TCP_NODELAY set. sendAll and receiveSome then loop on
 * send()/recv(), waiting with waitFor whenever the kernel would block. The descriptor lives in
 * fd_, released by close and by the destructor.
 */
#include "net/MailSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/CheckError.h"
#include "base/Strings.h"
#include "net/ActivityTimer.h"
#include "net/NetReasons.h"

namespace viv::net {

MailSocket::~MailSocket() {
    MailSocket::close();
}

void MailSocket::close() {
    fd_.reset();
}

int MailSocket::waitFor(short events, int waitMs) const {
    pollfd p{fd_.get(), events, 0};
    for (;;) {
        // An interrupted poll starts again with the full waitMs; 0 on time-out, or a negative
        // return with another errno, goes back to the caller.
        int r = ::poll(&p, 1, waitMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r;
        // Errors and hang-ups count as "ready": the next call reports them.
        return 1;
    }
}

namespace {

bool stopped(const std::atomic<bool>* stop) {
    return stop && stop->load();
}

// Connects fd to addr without blocking for longer than the bound. 0 on
// success, else an errno value (ETIMEDOUT when the bound passed, ECANCELED on stop).
int connectBounded(int fd, const sockaddr* addr, socklen_t len, int timeoutSeconds,
                   const std::atomic<bool>* stop) {
    if (::connect(fd, addr, len) == 0)
        return 0;
    // EINTR is treated like EINPROGRESS: the connection goes on in the background and is waited
    // for below.
    if (errno != EINPROGRESS && errno != EINTR)
        return errno;
    ActivityTimer timer;
    const long long limitMs = static_cast<long long>(timeoutSeconds) * 1000;
    for (;;) {
        if (stopped(stop))
            return ECANCELED;
        long long left = limitMs - timer.elapsedMs();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        // Slices of at most 250 ms let a stop be seen at least every 250 ms; with 50 s the loop
        // has 50000 ms to spend.
        int r = ::poll(&p, 1, static_cast<int>(left < 250 ? left : 250));
        if (r < 0 && errno != EINTR)
            return errno;
        if (r > 0) {
            // Writable means the attempt ended; SO_ERROR gives its result, 0 when connected, else
            // the errno of the failure.
            int err = 0;
            socklen_t errLen = sizeof err;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0)
                return errno;
            return err;
        }
    }
}

}  // namespace

Status MailSocket::connect(const std::string& host, int port, int timeoutSeconds,
                           const std::atomic<bool>* stop) {
    // A previous connection is dropped first; host_ and port_ are kept even when this attempt
    // fails.
    close();
    host_ = host;
    port_ = port;
    if (port < 1 || port > 65535)
        return makeError(kErrConnect, format("invalid port (%s:%d)", host.c_str(), port));
    if (host.empty() || host.find('\0') != std::string::npos)
        return makeError(kErrConnect, format("name not found (%s)", host.c_str()));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (gai != 0 || !list) {
        // AI_ADDRCONFIG hides loopback-only families on a machine without a
        // network; try once more without it before giving up.
        hints.ai_flags = 0;
        gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    }
    if (gai != 0 || !list)
        return makeError(kErrConnect, format("name not found (%s)", host.c_str()));

    int lastErr = ECONNREFUSED;
    bool madeSocket = false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        // Non-blocking from the start, so connect() returns EINPROGRESS instead of waiting;
        // close-on-exec keeps the descriptor out of child processes.
        UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!fd) {
            lastErr = errno;
            continue;
        }
        madeSocket = true;
        int err = connectBounded(fd.get(), a->ai_addr, a->ai_addrlen, timeoutSeconds, stop);
        if (err == 0) {
            int one = 1;
            ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_ = std::move(fd);
            ::freeaddrinfo(list);
            return Status::success();
        }
        lastErr = err;  // the failed socket closes as `fd` goes
        // A time-out or stop ends the search, so no more than one address uses the full bound; a
        // quick refusal moves on to the next address.
        if (err == ETIMEDOUT || err == ECANCELED)
            break;
    }
    ::freeaddrinfo(list);
    // Every socket() call failed, so lastErr holds the errno of the last one.
    if (!madeSocket)
        return makeError(kErrCreateSocket, format("could not create a socket: %s", std::strerror(lastErr)));
    return makeError(kErrConnect, connectReason(lastErr, host, port, timeoutSeconds));
}

Status MailSocket::sendAll(std::string_view data, int timeoutSeconds, const std::atomic<bool>* stop) {
    if (!fd_.valid())
        return makeError(kErrConnect, "not connected");
    // The timer restarts on each accepted chunk, so timeoutSeconds bounds silence, not the whole
    // send.
    ActivityTimer timer;
    size_t done = 0;
    while (done < data.size()) {
        if (stopped(stop))
            return makeError(kErrOperation, "stopped");
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal that would end the
        // process.
        ssize_t n = ::send(fd_.get(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            timer.restart();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (timer.elapsed() > timeoutSeconds)
                return makeError(kWsaTimedOut, silenceReason(timeoutSeconds));
            if (waitFor(POLLOUT, 250) < 0)
                return makeError(kErrOperation, transferReason(errno));
            continue;
        }
        // A send of 0 bytes with data left is reported as a broken pipe.
        return makeError(kErrOperation, transferReason(n == 0 ? EPIPE : errno));
    }
    return Status::success();
}

Result<size_t> MailSocket::receiveSome(char* buffer, size_t cap, int waitMs) {
    if (!fd_.valid())
        return makeError(kErrConnect, "not connected");
    // A recv() of 0 bytes would also return 0, which reads as a closed connection.
    if (cap == 0)
        return size_t{0};
    for (;;) {
        ssize_t n = ::recv(fd_.get(), buffer, cap, 0);
        if (n > 0)
            return static_cast<size_t>(n);
        if (n == 0)
            return makeError(kErrOperation, "connection closed by the server");
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return makeError(kErrOperation, transferReason(errno));
        int r = waitFor(POLLIN, waitMs);
        if (r < 0)
            return makeError(kErrOperation, transferReason(errno));
        // Nothing arrived within waitMs: 0 bytes, for the caller to try again.
        if (r == 0)
            return size_t{0};
        // Readable (or an error is pending): one more recv() tells which, and
        // a zero wait keeps a spurious wake-up from looping.
        waitMs = 0;
        n = ::recv(fd_.get(), buffer, cap, 0);
        if (n > 0)
            return static_cast<size_t>(n);
        if (n == 0)
            return makeError(kErrOperation, "connection closed by the server");
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return size_t{0};
        return makeError(kErrOperation, transferReason(errno));
    }
}

}  // namespace viv::net
