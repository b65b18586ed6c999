#pragma once
// Why a connection or a transfer failed, in the plain words the user sees
// beside the short error text.
#include <string>

namespace viv::net {

// Reason for a failed connect with the errno value it ended with:
// "connection refused (<host>:<port>)", "no reply for <n> s", ...
std::string connectReason(int err, const std::string& host, int port, int timeoutSeconds);

// "no reply for <n> s".
std::string silenceReason(int timeoutSeconds);

// Reason for a failed send or receive with its errno value:
// "connection reset by the server", "connection closed by the server", ...
std::string transferReason(int err);

}  // namespace viv::net
