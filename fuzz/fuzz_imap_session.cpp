// A whole IMAP session against a server whose every byte is the input:
// greeting, LOGIN, SELECT, the UID/size FETCH, header and message fetches,
// STORE, EXPUNGE, CLOSE and LOGOUT.
#include <cstdint>
#include <string>

#include "proto/imap/ImapClient.h"
#include "support/ScriptedStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    viv::net::ScriptedStream server;
    server.greet(std::string(reinterpret_cast<const char*>(data), size));
    server.endWith(viv::net::ScriptedStream::After::Close);
    viv::ImapClient client(
        [&](const viv::net::ConnectOptions&) -> viv::Result<std::unique_ptr<viv::net::Stream>> {
            return std::unique_ptr<viv::net::Stream>(std::make_unique<viv::net::StreamRef>(server));
        });
    viv::net::LoginParams p;
    p.host = "127.0.0.1";
    p.port = 143;
    p.user = "u";
    p.password = "p";
    p.timeoutSeconds = 1;
    if (!client.login(p))
        return 0;
    int64_t exists = 0, n = 0, sz = 0;
    if (!client.selectInbox(exists))
        return 0;
    std::string uid, text;
    (void)client.getUid(1, uid);
    (void)client.findByUid(uid, n);
    (void)client.getSize(exists, sz);
    std::vector<std::optional<std::string>> headers;
    (void)client.retrieveHeaders({1, 2, 3}, headers);
    (void)client.retrieveHeader(1, text);
    (void)client.retrieve(1, text);
    (void)client.markDeleted(1);
    (void)client.expunge();
    (void)client.logout();
    return 0;
}
