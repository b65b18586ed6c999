/*
 * Layers TLS over MailSocket's TCP connection. connect() opens TCP, drives a non-blocking
 * handshake, and closes everything if the handshake fails. sendAll and receiveSome wrap SSL_write
 * and SSL_read, turning the library's want-read and want-write answers into waits on the socket
 * through waitFor, so a write that must read, or a read that must write, waits in the right
 * direction. ssl_ is set during the handshake and freed by close(); while it is null, sending and
 * receiving refuse with "not connected". Failures are worded with the TCP layer's plain reasons.
 */
#include "net/SslMailSocket.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <cerrno>

#include "base/CheckError.h"
#include "base/Strings.h"
#include "net/ActivityTimer.h"
#include "net/NetReasons.h"
#include "net/SslClientContext.h"

namespace viv::net {

namespace {

bool stopped(const std::atomic<bool>* stop) {
    return stop && stop->load();
}

// Separates IP literals from names, so that a literal is checked against the certificate's IP
// entries and is never sent as SNI, which carries only host names.
bool isAddressLiteral(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

SslMailSocket::~SslMailSocket() {
    // Calls this class's close so the TLS object is freed before the base class closes the
    // descriptor.
    SslMailSocket::close();
}

void SslMailSocket::close() {
    if (ssl_) {
        // One non-blocking attempt to say goodbye; a peer that is gone does
        // not delay the close.
        if (fd_.valid()) {
            // The error queue is cleared before and after shutdown so that a shutdown failure, as
            // with a peer that is gone, is not reported as the reason for a later TLS call on this
            // thread.
            ERR_clear_error();
            SSL_shutdown(ssl_);
        }
        SSL_free(ssl_);
        ssl_ = nullptr;
        ERR_clear_error();
    }
    // The descriptor is closed only after SSL_free, since the TLS object uses it through
    // SSL_set_fd without owning it.
    MailSocket::close();
}

Status SslMailSocket::connect(const std::string& host, int port, int timeoutSeconds,
                              const std::atomic<bool>* stop) {
    // Any earlier connection is dropped first, so connecting again on the same object starts
    // clean.
    close();
    Status tcp = MailSocket::connect(host, port, timeoutSeconds, stop);
    if (!tcp)
        return tcp;
    Status tls = handshake(host, timeoutSeconds, stop);
    // A failed handshake also closes the TCP connection, leaving the object unconnected.
    if (!tls)
        close();
    return tls;
}

Status SslMailSocket::handshake(const std::string& host, int timeoutSeconds, const std::atomic<bool>* stop) {
    SSL_CTX* ctx = SslClientContext::get();
    if (!ctx)
        return makeError(kErrConnect, "TLS is not available: " + takeSslErrorText());
    ERR_clear_error();
    ssl_ = SSL_new(ctx);
    if (!ssl_)
        return makeError(kErrConnect, "TLS is not available: " + takeSslErrorText());
    if (SSL_set_fd(ssl_, fd_.get()) != 1)
        return makeError(kErrConnect, "TLS set-up failed: " + takeSslErrorText());
    // When untrusted certificates are accepted, neither the chain nor the name is checked;
    // otherwise the chain must be trusted and must name the host.
    if (acceptUntrusted_) {
        SSL_set_verify(ssl_, SSL_VERIFY_NONE, nullptr);
    } else {
        SSL_set_verify(ssl_, SSL_VERIFY_PEER, nullptr);
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
        if (isAddressLiteral(host)) {
            X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
        } else {
            // A wildcard matches only as a whole label: a label that is just "*" can match, one
            // such as "m*" cannot.
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            SSL_set1_host(ssl_, host.c_str());
        }
    }
    if (!isAddressLiteral(host))
        SSL_set_tlsext_host_name(ssl_, host.c_str());

    ActivityTimer timer;
    // Seconds become milliseconds in 64 bits so a large time-out cannot overflow an int.
    const long long limitMs = static_cast<long long>(timeoutSeconds) * 1000;
    // SSL_connect on a non-blocking socket returns whenever it must wait for the peer, so it is
    // retried after waits of at most 250 ms; this checks the stop flag and the limit at least four
    // times a second.
    for (;;) {
        ERR_clear_error();
        int r = SSL_connect(ssl_);
        if (r == 1)
            return Status::success();
        int err = SSL_get_error(ssl_, r);
        short events = 0;
        if (err == SSL_ERROR_WANT_READ)
            events = POLLIN;
        else if (err == SSL_ERROR_WANT_WRITE)
            events = POLLOUT;
        if (events == 0) {
            // A failed certificate check is reported first, since it names why the certificate was
            // refused.
            long verify = SSL_get_verify_result(ssl_);
            if (verify != X509_V_OK)
                return makeError(kErrConnect, format("certificate not trusted: %s (%s)",
                                                     X509_verify_cert_error_string(verify), host.c_str()));
            // errno is saved before takeSslErrorText can change it; with an empty queue and
            // SSL_ERROR_SYSCALL the socket is the cause, and errno 0 is worded as EPIPE.
            int sysErr = errno;
            std::string why = takeSslErrorText();
            if (why.empty())
                why = (err == SSL_ERROR_SYSCALL) ? transferReason(sysErr ? sysErr : EPIPE) : "TLS error";
            return makeError(kErrConnect, format("TLS handshake failed: %s (%s)", why.c_str(), host.c_str()));
        }
        if (stopped(stop))
            return makeError(kErrConnect, "stopped");
        // Example: with a 30 s limit and 29.9 s gone, 100 ms are left, so the wait is 100 ms, not
        // 250, and the deadline is kept.
        long long left = limitMs - timer.elapsedMs();
        if (left <= 0)
            return makeError(kErrConnect, silenceReason(timeoutSeconds));
        if (waitFor(events, static_cast<int>(left < 250 ? left : 250)) < 0)
            return makeError(kErrConnect, transferReason(errno));
    }
}

Status SslMailSocket::sendAll(std::string_view data, int timeoutSeconds, const std::atomic<bool>* stop) {
    if (!ssl_)
        return makeError(kErrConnect, "not connected");
    ActivityTimer timer;
    size_t done = 0;
    while (done < data.size()) {
        if (stopped(stop))
            return makeError(kErrOperation, "stopped");
        size_t chunk = data.size() - done;
        // Writes go in pieces of at most 2^30 bytes because SSL_write takes an int count.
        if (chunk > (1u << 30))
            chunk = 1u << 30;
        ERR_clear_error();
        int n = SSL_write(ssl_, data.data() + done, static_cast<int>(chunk));
        if (n > 0) {
            done += static_cast<size_t>(n);
            // Each accepted piece restarts the timer, so timeoutSeconds bounds a stall, not the
            // whole transfer.
            timer.restart();
            continue;
        }
        int err = SSL_get_error(ssl_, n);
        short events = err == SSL_ERROR_WANT_WRITE ? POLLOUT : err == SSL_ERROR_WANT_READ ? POLLIN : 0;
        if (events == 0) {
            int sysErr = errno;
            std::string why = takeSslErrorText();
            // A TLS close by the peer, or a system error with no TLS reason, is worded as a
            // transfer failure, with errno 0 as EPIPE.
            if (err == SSL_ERROR_ZERO_RETURN || (err == SSL_ERROR_SYSCALL && why.empty()))
                return makeError(kErrOperation, transferReason(sysErr ? sysErr : EPIPE));
            return makeError(kErrOperation, "TLS error: " + why);
        }
        if (timer.elapsed() > timeoutSeconds)
            return makeError(kWsaTimedOut, silenceReason(timeoutSeconds));
        if (waitFor(events, 250) < 0)
            return makeError(kErrOperation, transferReason(errno));
    }
    return Status::success();
}

Result<size_t> SslMailSocket::receiveSome(char* buffer, size_t cap, int waitMs) {
    if (!ssl_)
        return makeError(kErrConnect, "not connected");
    // A zero cap reads nothing and reports 0, as silence does.
    if (cap == 0)
        return size_t{0};
    // Capped at 2^30 bytes because SSL_read takes an int length.
    if (cap > (1u << 30))
        cap = 1u << 30;
    // At most two reads with one wait of waitMs between them; if the second read still wants more,
    // 0 is returned as silence, so a call waits once at most.
    for (int pass = 0; pass < 2; ++pass) {
        ERR_clear_error();
        // errno is zeroed so a stale value is not taken as the cause of SSL_ERROR_SYSCALL below.
        errno = 0;
        int n = SSL_read(ssl_, buffer, static_cast<int>(cap));
        if (n > 0)
            return static_cast<size_t>(n);
        int err = SSL_get_error(ssl_, n);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            if (pass == 1)
                return size_t{0};
            int r = waitFor(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, waitMs);
            if (r < 0)
                return makeError(kErrOperation, transferReason(errno));
            if (r == 0)
                return size_t{0};
            continue;
        }
        int sysErr = errno;
        std::string why = takeSslErrorText();
        // Both the peer's TLS close and an end of stream with no reason and errno 0 are worded as
        // a close by the server.
        if (err == SSL_ERROR_ZERO_RETURN)
            return makeError(kErrOperation, "connection closed by the server");
        if (err == SSL_ERROR_SYSCALL && why.empty())
            return makeError(kErrOperation, sysErr ? transferReason(sysErr)
                                                   : std::string("connection closed by the server"));
        return makeError(kErrOperation, "TLS error: " + why);
    }
    return size_t{0};
}

}  // namespace viv::net
