#pragma once
// What a POP3 or IMAP client needs to reach and log in to one account, and
// the secrets its texts must never show.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "net/Stream.h"

namespace viv::net {

struct LoginParams {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    bool tls = false;
    bool acceptUntrusted = false;
    int timeoutSeconds = 50;
    const std::atomic<bool>* stop = nullptr;
};

// Replaces every occurrence of `secret` in `text` by "****" (nothing when
// secret is empty), so that a server echoing a password never shows it.
std::string maskSecret(std::string text, const std::string& secret);

// The last non-empty line of a server's text, trimmed: the short form of a
// reply kept as a reason.
std::string lastLineOf(std::string_view text);

}  // namespace viv::net
