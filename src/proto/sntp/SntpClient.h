#pragma once
// One SNTP exchange over UDP. Blocking: run it off the user-interface thread.
#include <string>

#include "base/Result.h"
#include "proto/sntp/SntpPacket.h"

namespace viv::sntp {

inline constexpr int kNtpPort = 123;
inline constexpr int kQueryTimeoutMs = 10000;
// Name-lookup failure, as the socket layer reports it.
inline constexpr int kHostNotFound = 11001;
inline constexpr int kConnectionRefused = 10061;

// Sends one request to server:port (a dotted IPv4 address, an IPv6 literal,
// or a host name whose first address is used) and waits at most timeoutMs for
// the reply, which must pass parseReply. T4 is taken when the reply became
// readable. Errors: kHostNotFound for an empty, malformed or unknown name,
// kWsaTimedOut (10060) when no reply came in time, kConnectionRefused when
// the port is closed, kWsaProtocolNotSupported for a reply that fails the
// checks, or the errno value of another socket failure.
Result<SntpResult> query(const std::string& server, int port = kNtpPort, int timeoutMs = kQueryTimeoutMs);

// True when name has the form of a host name (letters, digits, "-", "_" and
// dots; labels of 1-63 characters; at most 253 in all).
bool plausibleHostName(const std::string& name);

}  // namespace viv::sntp
