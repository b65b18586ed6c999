// A whole POP3 session against a server whose every byte is the input:
// greeting, login, STAT, LIST, UIDL, pipelined TOP, RETR, DELE and QUIT.
#include <cstdint>
#include <string>

#include "proto/pop3/Pop3Client.h"
#include "support/ScriptedStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    viv::net::ScriptedStream server;
    // The whole input is the server's script, and the stream closes after it, so any read past the
    // input sees a closed connection.
    server.greet(std::string(reinterpret_cast<const char*>(data), size));
    server.endWith(viv::net::ScriptedStream::After::Close);
    viv::Pop3Client client(
        [&](const viv::net::ConnectOptions&) -> viv::Result<std::unique_ptr<viv::net::Stream>> {
            // Each connect the client makes gets a StreamRef over the same scripted server.
            return std::unique_ptr<viv::net::Stream>(std::make_unique<viv::net::StreamRef>(server));
        });
    viv::net::LoginParams p;
    p.host = "127.0.0.1";
    p.port = 110;
    p.user = "u";
    p.password = "p";
    p.timeoutSeconds = 1;
    // A failed login or STAT ends the run, because every later command needs the session and the
    // message count.
    if (!client.login(p))
        return 0;
    int64_t count = 0, total = 0;
    if (!client.stat(count, total))
        return 0;
    std::string uid, text;
    int64_t n = 0, sz = 0;
    (void)client.getUid(1, uid);
    (void)client.findByUid(uid, n);
    (void)client.getSize(count, sz);
    std::vector<std::optional<std::string>> headers;
    (void)client.retrieveHeaders({3, 2, 1}, headers);
    (void)client.retrieve(1, text);
    (void)client.deleteMessage(1);
    (void)client.quitAndWait();
    return 0;
}
