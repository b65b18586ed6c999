#pragma once
// A TCP connection to a mail server. Connecting is non-blocking and bounded by
// a time-out and a stop flag; after that the socket stays non-blocking and
// every wait is a poll() with a bound, so no call can hang the worker.
#include <atomic>
#include <string>

#include "net/Stream.h"
#include "platform/UniqueFd.h"

namespace viv::net {

class MailSocket : public Stream {
  public:
    MailSocket() = default;
    ~MailSocket() override;
    MailSocket(const MailSocket&) = delete;
    MailSocket& operator=(const MailSocket&) = delete;

    // Resolves host (a numeric address needs no look-up) and connects to the
    // first address that accepts within timeoutSeconds. Errors: code 2 when no
    // socket could be made, 1 otherwise, with the reason in plain words
    // ("name not found (<host>)", "connection refused (<host>:<port>)",
    // "no reply for <n> s", "stopped").
    virtual Status connect(const std::string& host, int port, int timeoutSeconds,
                           const std::atomic<bool>* stop);

    Status sendAll(std::string_view data, int timeoutSeconds, const std::atomic<bool>* stop) override;
    Result<size_t> receiveSome(char* buffer, size_t cap, int waitMs) override;
    void close() override;

    bool isOpen() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }

  protected:
    // Waits for `events` on the socket for at most waitMs. 1 ready, 0 not yet,
    // -1 error (errno set).
    int waitFor(short events, int waitMs) const;

    UniqueFd fd_;
    std::string host_;
    int port_ = 0;
};

}  // namespace viv::net
