/*
 * Keeps one lazily made TLS client context behind a mutex. get() builds it on first use with peer
 * verification against the default trust paths, and freeSsl() drops it so the next get() builds it
 * anew. takeSslErrorText() turns the thread's error queue into one reason.
 */
#include "net/SslClientContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <mutex>

namespace viv::net {

namespace {
std::mutex gMutex;
SSL_CTX* gContext = nullptr;
}  // namespace

SSL_CTX* SslClientContext::get() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gContext)
        return gContext;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Reads the default locations, or SSL_CERT_FILE / SSL_CERT_DIR when set.
    SSL_CTX_set_default_verify_paths(ctx);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    gContext = ctx;
    return gContext;
}

void SslClientContext::freeSsl() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gContext)
        SSL_CTX_free(gContext);
    gContext = nullptr;
}

std::string takeSslErrorText() {
    std::string text;
    unsigned long e;
    // The whole queue is drained so that older entries cannot be read as the cause of a later
    // failure, but only the oldest entry's reason is kept.
    while ((e = ERR_get_error()) != 0) {
        if (!text.empty())
            continue;  // the first error is the cause
        const char* reason = ERR_reason_error_string(e);
        text = reason ? reason : "TLS error";
    }
    return text;
}

}  // namespace viv::net
