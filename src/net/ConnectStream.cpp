/*
 * Opens a client's connection: an SslMailSocket (given acceptUntrusted) when options.tls is set,
 * else a plain MailSocket, connected within the options' bounds; on failure the connect error is
 * returned and the socket dropped.
 */
#include <memory>

#include "net/MailSocket.h"
#include "net/SslMailSocket.h"
#include "net/Stream.h"

namespace viv::net {

Result<std::unique_ptr<Stream>> connectStream(const ConnectOptions& options) {
    std::unique_ptr<MailSocket> socket;
    if (options.tls)
        socket = std::make_unique<SslMailSocket>(options.acceptUntrusted);
    else
        socket = std::make_unique<MailSocket>();
    Status st = socket->connect(options.host, options.port, options.timeoutSeconds, options.stop);
    if (!st)
        return st.error();
    return std::unique_ptr<Stream>(std::move(socket));
}

}  // namespace viv::net
