#pragma once
// A connected byte stream to a server: plain TCP or TLS over TCP. Protocol
// code takes a Stream so that tests can script the server's bytes in memory.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace viv::net {

class Stream {
  public:
    virtual ~Stream() = default;

    // Writes every byte, waiting for writability within timeoutSeconds and
    // checking `stop` (may be null) while it waits. Error text: a plain-words
    // reason ("no reply for 60 s", "connection closed by the server", ...).
    virtual Status sendAll(std::string_view data, int timeoutSeconds, const std::atomic<bool>* stop) = 0;

    // Waits at most waitMs for bytes and reads what is there (at most cap).
    // Returns the count (> 0), or 0 when nothing arrived within waitMs. The
    // peer closing the stream, a reset or a TLS failure is an error.
    virtual Result<size_t> receiveSome(char* buffer, size_t cap, int waitMs) = 0;

    virtual void close() = 0;
};

}  // namespace viv::net

namespace viv::net {

struct ConnectOptions {
    std::string host;
    int port = 0;
    bool tls = false;              // TLS from the first byte (implicit TLS)
    bool acceptUntrusted = false;  // the account's ACCEPTCERT: skip certificate verification
    int timeoutSeconds = 60;       // bound of connect and handshake
    const std::atomic<bool>* stop = nullptr;
};

// Opens a stream (implemented in src/net). The error's code is a CheckError (1
// could not connect, 2 could not create the socket) and its text the reason in
// plain words: "connection refused (<host>:<port>)", "name not found (<host>)",
// "certificate not trusted: <reason> (<host>)", "no reply for <n> s".
Result<std::unique_ptr<Stream>> connectStream(const ConnectOptions& options);

// How a client opens its stream: connectStream, or a test's scripted server.
using Connector = std::function<Result<std::unique_ptr<Stream>>(const ConnectOptions&)>;

}  // namespace viv::net
