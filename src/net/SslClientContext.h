#pragma once
// The one TLS client context of the process. Every TLS connection is made from
// it. Certificates are verified against the system trust store, which
// honours SSL_CERT_FILE and SSL_CERT_DIR as they were when the context was
// first used.
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace viv::net {

class SslClientContext {
  public:
    // Creates the context when it does not exist yet (thread-safe). Null only
    // when the TLS library cannot make one.
    static SSL_CTX* get();
    // Same as get(); kept for the start-up sequence that initialises it early.
    static bool initSsl() { return get() != nullptr; }
    // Frees the context; the next get() makes a new one (which reads the
    // trust store environment again).
    static void freeSsl();
};

// The TLS library's reason for the most recent failure on this thread, as
// one line of text (empty when it has none); clears the error queue.
std::string takeSslErrorText();

}  // namespace viv::net
