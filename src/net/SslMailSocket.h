#pragma once
// A TLS connection to a mail server (TLS from the first byte). The handshake
// is non-blocking and bounded like the TCP connect; the server certificate is
// verified against the trust store and the host name unless the account
// accepts untrusted certificates. The host name is sent as SNI.
#include "net/MailSocket.h"

typedef struct ssl_st SSL;

namespace viv::net {

class SslMailSocket : public MailSocket {
  public:
    explicit SslMailSocket(bool acceptUntrusted = false) : acceptUntrusted_(acceptUntrusted) {}
    ~SslMailSocket() override;

    void setAcceptUntrusted(bool accept) { acceptUntrusted_ = accept; }

    // TCP connect, then the TLS handshake. Errors as MailSocket::connect, and
    // "certificate not trusted: <reason> (<host>)" or
    // "TLS handshake failed: <reason> (<host>)".
    Status connect(const std::string& host, int port, int timeoutSeconds,
                   const std::atomic<bool>* stop) override;

    Status sendAll(std::string_view data, int timeoutSeconds, const std::atomic<bool>* stop) override;
    Result<size_t> receiveSome(char* buffer, size_t cap, int waitMs) override;
    void close() override;

  private:
    Status handshake(const std::string& host, int timeoutSeconds, const std::atomic<bool>* stop);

    SSL* ssl_ = nullptr;
    bool acceptUntrusted_ = false;
};

}  // namespace viv::net
