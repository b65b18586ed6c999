/*
 * Turns the errno value of a failed connect or transfer into a short reason in plain words. A
 * connect that timed out gives the same text as silenceReason(), so both kinds of silence read
 * alike.
 */
#include "net/NetReasons.h"

#include <cerrno>
#include <cstring>

#include "base/Strings.h"

namespace viv::net {

std::string connectReason(int err, const std::string& host, int port, int timeoutSeconds) {
    // A time-out names the limit rather than the address, and unlisted codes fall back to strerror
    // text. For example, ECONNREFUSED with host "h" and port 110 gives "connection refused
    // (h:110)".
    switch (err) {
        case ECONNREFUSED:
            return format("connection refused (%s:%d)", host.c_str(), port);
        case ETIMEDOUT:
            return silenceReason(timeoutSeconds);
        case ECANCELED:
            return "stopped";
        case ENETUNREACH:
        case EHOSTUNREACH:
            return format("no route to host (%s:%d)", host.c_str(), port);
        default:
            return format("could not connect (%s:%d): %s", host.c_str(), port, std::strerror(err));
    }
}

std::string silenceReason(int timeoutSeconds) {
    return format("no reply for %d s", timeoutSeconds);
}

std::string transferReason(int err) {
    switch (err) {
        case ECONNRESET:
            return "connection reset by the server";
        case EPIPE:
            return "connection closed by the server";
        default:
            return format("connection failed: %s", std::strerror(err));
    }
}

}  // namespace viv::net
