// The TCP and TLS transport against servers on 127.0.0.1 run by the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "net/MailSocket.h"
#include "net/SslClientContext.h"
#include "net/SslMailSocket.h"
#include "testing/DovecotCertificates.h"
#include "testing/TempDir.h"

namespace viv::net {
namespace {

// A listening socket on a free loopback port; serve() runs `handler` on the
// first accepted connection in a thread.
class Listener {
  public:
    Listener() {
        // sin_port is left at zero, so the kernel picks a free port, and getsockname reads that
        // port back.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    // The serving thread is joined before the listening socket is closed.
    ~Listener() {
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    int port() const { return port_; }
    // Tests call join() before reading anything the handler recorded, so the handler's thread has
    // finished writing it.
    void join() {
        if (thread_.joinable())
            thread_.join();
    }
    // Only the first connection is accepted. It is closed after the handler returns, so the client
    // then sees an end of stream.
    void serve(std::function<void(int)> handler) {
        thread_ = std::thread([this, handler] {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            handler(c);
            ::close(c);
        });
    }
    // A port where nothing listens: this one, after closing it.
    int closeAndKeepPort() {
        ::close(fd_);
        // Setting -1 stops the destructor from closing the socket a second time.
        fd_ = -1;
        return port_;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// MSG_NOSIGNAL makes a peer that has gone away give an error instead of SIGPIPE, and the result is
// ignored.
void writeText(int fd, std::string_view s) {
    (void)::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
}

TEST(MailSocketTest, ConnectFailuresSayWhy) {
    MailSocket s;
    Listener l;
    int port = l.closeAndKeepPort();
    // The arguments after the port are a wait of 5 and no stop flag. Nothing listens on the port,
    // so the connect is refused.
    Status refused = s.connect("127.0.0.1", port, 5, nullptr);
    ASSERT_FALSE(refused.ok());
    // A refused connection and a failed name lookup both give code 1, and the text names the host
    // and, for a refusal, the port.
    EXPECT_EQ(refused.error().code, 1);
    EXPECT_EQ(refused.error().text, "connection refused (127.0.0.1:" + std::to_string(port) + ")");

    // A 64-byte label can never be looked up, so the resolver fails without sending a query:
    // the test stays on this machine.
    const std::string unresolvable = std::string(64, 'x') + ".invalid";
    Status unknown = s.connect(unresolvable, 110, 5, nullptr);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().code, 1);
    EXPECT_EQ(unknown.error().text, "name not found (" + unresolvable + ")");
}

TEST(MailSocketTest, ReadsWhatArrivesThenSeesTheClose) {
    Listener l;
    l.serve([](int c) { writeText(c, "+OK hello\r\n"); });
    MailSocket s;
    ASSERT_TRUE(s.connect("127.0.0.1", l.port(), 5, nullptr).ok());
    char buf[64];
    std::string got;
    // The greeting may come in pieces, so up to 40 reads of 250 ms each gather its 11 bytes.
    for (int i = 0; i < 40 && got.size() < 11; ++i) {
        auto n = s.receiveSome(buf, sizeof buf, 250);
        ASSERT_TRUE(n.ok()) << n.error().text;
        got.append(buf, *n);
    }
    EXPECT_EQ(got, "+OK hello\r\n");
    // This starts as a success, so the assertion after the loop holds only if some read actually
    // failed.
    Result<size_t> end = size_t{0};
    // Once the handler returns, the listener closes the connection, and a later read reports that
    // close as an error.
    for (int i = 0; i < 40; ++i) {
        end = s.receiveSome(buf, sizeof buf, 250);
        if (!end.ok())
            break;
    }
    ASSERT_FALSE(end.ok());
    EXPECT_EQ(end.error().text, "connection closed by the server");
}

TEST(MailSocketTest, SendAllWritesEveryByteToASlowReader) {
    // 8 MiB sent to a reader that waits 200 ms first fills the socket buffers, so sendAll must
    // keep writing until every byte has gone.
    const size_t total = 8u << 20;
    size_t received = 0;
    Listener l;
    l.serve([&](int c) {
        char buf[4096];
        ssize_t n;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the sender's buffers fill
        while ((n = ::recv(c, buf, sizeof buf, 0)) > 0) received += static_cast<size_t>(n);
    });
    {
        MailSocket s;
        ASSERT_TRUE(s.connect("127.0.0.1", l.port(), 5, nullptr).ok());
        std::string data(total, 'a');
        Status st = s.sendAll(data, 10, nullptr);
        EXPECT_TRUE(st.ok()) << st.error().text;
    }
    l.join();
    // `received` is written only by the listener's thread, and it is read here after the join.
    EXPECT_EQ(received, total);
}

TEST(MailSocketTest, SilentServerGivesNothingWithinTheWait) {
    std::atomic<bool> done{false};  // outlives the listener's thread
    Listener l;
    l.serve([&](int) {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    MailSocket s;
    ASSERT_TRUE(s.connect("127.0.0.1", l.port(), 5, nullptr).ok());
    char buf[16];
    // Silence within the 100 ms wait is reported as success with 0 bytes, not as an error.
    auto n = s.receiveSome(buf, sizeof buf, 100);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(*n, 0u);
    // This ends the handler's loop, so the listener's destructor can join its thread.
    done = true;
}

// A TLS server that sends a greeting on the first connection.
void serveTls(Listener& l, const testing::PemPair& pem) {
    // The server context is built from the given certificate and key, and it sends a nine-byte
    // greeting once the handshake succeeds.
    l.serve([pem](int c) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx, pem.certFile.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx, pem.keyFile.c_str(), SSL_FILETYPE_PEM);
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) == 1) {
            SSL_write(ssl, "+OK tls\r\n", 9);
            char b[16];
            // This read blocks until the client closes, so the connection stays open while the
            // client reads the greeting.
            SSL_read(ssl, b, sizeof b);  // until the client closes
        }
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    });
}

struct TlsCase {
    const char* name;
    const char* altNames;
    bool selfSigned;
    long notAfter;
    const char* host;
    bool acceptUntrusted;
    // The reason is checked with " (host)" appended.
    const char* expectReason;  // empty: connects and reads the greeting
};

void PrintTo(const TlsCase& c, std::ostream* os) {
    *os << c.name;
}

class TlsTest : public ::testing::TestWithParam<TlsCase> {};

TEST_P(TlsTest, VerifiesUnlessTheAccountAccepts) {
    const TlsCase& c = GetParam();
    TempDir dir;
    testing::TestCertificates certs(dir.path());
    // The expired rows pass a negative notAfter to this call.
    auto pem = certs.server("server", c.altNames, c.selfSigned, -7200, c.notAfter);
    ::setenv("SSL_CERT_FILE", certs.caFile().c_str(), 1);
    SslClientContext::freeSsl();  // the next connection reads the trust store again
    Listener l;
    serveTls(l, pem);
    SslMailSocket s(c.acceptUntrusted);
    Status st = s.connect(c.host, l.port(), 5, nullptr);
    // A non-empty reason means the connect must fail with exactly that reason.
    if (*c.expectReason) {
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().code, 1);
        EXPECT_EQ(st.error().text, std::string(c.expectReason) + " (" + c.host + ")");
    } else {
        ASSERT_TRUE(st.ok()) << st.error().text;
        char buf[32];
        std::string got;
        // The greeting may arrive in pieces, so reads repeat until all 9 bytes are in.
        for (int i = 0; i < 40 && got.size() < 9; ++i) {
            auto n = s.receiveSome(buf, sizeof buf, 250);
            ASSERT_TRUE(n.ok()) << n.error().text;
            got.append(buf, *n);
        }
        EXPECT_EQ(got, "+OK tls\r\n");
    }
    s.close();
    ::unsetenv("SSL_CERT_FILE");
    SslClientContext::freeSsl();
}

// Each refused case has a twin in which acceptUntrusted lets the same certificate connect:
// self-signed, expired and wrong host.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlsTest,
    ::testing::Values(TlsCase{"trusted_by_address", "IP:127.0.0.1", false, 86400, "127.0.0.1", false, ""},
                      TlsCase{"trusted_by_name", "DNS:localhost", false, 86400, "localhost", false, ""},
                      TlsCase{"self_signed_refused", "IP:127.0.0.1", true, 86400, "127.0.0.1", false,
                              "certificate not trusted: self-signed certificate"},
                      TlsCase{"self_signed_accepted", "IP:127.0.0.1", true, 86400, "127.0.0.1", true, ""},
                      TlsCase{"expired_refused", "IP:127.0.0.1", false, -3600, "127.0.0.1", false,
                              "certificate not trusted: certificate has expired"},
                      TlsCase{"expired_accepted", "IP:127.0.0.1", false, -3600, "127.0.0.1", true, ""},
                      TlsCase{"wrong_host_refused", "DNS:mail.example.org", false, 86400, "127.0.0.1", false,
                              "certificate not trusted: IP address mismatch"},
                      TlsCase{"wrong_host_accepted", "DNS:mail.example.org", false, 86400, "127.0.0.1", true,
                              ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TlsTest, PlainServerFailsTheHandshakeWithAReason) {
    Listener l;
    l.serve([](int c) { writeText(c, "+OK not tls at all, sorry\r\n"); });
    SslMailSocket s;
    Status st = s.connect("127.0.0.1", l.port(), 5, nullptr);
    ASSERT_FALSE(st.ok());
    // rfind(prefix, 0) == 0 tests only that the text starts with the prefix, and the rest is the
    // TLS library's reason.
    EXPECT_EQ(st.error().text.rfind("TLS handshake failed: ", 0), 0u) << st.error().text;
}

TEST(TlsTest, SilentServerTimesOutTheHandshake) {
    std::atomic<bool> done{false};  // outlives the listener's thread
    Listener l;
    l.serve([&](int) {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    SslMailSocket s;
    // The 1 s bound ends a handshake that never gets a server reply, with the same wording as the
    // reply driver's time-out.
    Status st = s.connect("127.0.0.1", l.port(), 1, nullptr);
    // This is set before the assertions, so the handler's loop ends even when an assertion returns
    // early.
    done = true;
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text, "no reply for 1 s");
}

}  // namespace
}  // namespace viv::net

namespace viv::net {
namespace {

TEST(TlsExtras, SendsTheHostNameAsSniButNotForAnAddress) {
    // Each host gets its own certificates and listener, so the two connections do not share state.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        TempDir dir;
        testing::TestCertificates certs(dir.path());
        // The certificate covers both names, and acceptUntrusted on the client side rules out
        // trust as a cause of failure.
        auto pem = certs.server("server", "DNS:localhost,IP:127.0.0.1");
        Listener l;
        std::string seen = "(none)";
        l.serve([&](int c) {
            SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(ctx, pem.certFile.c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(ctx, pem.keyFile.c_str(), SSL_FILETYPE_PEM);
            SSL* ssl = SSL_new(ctx);
            SSL_set_fd(ssl, c);
            if (SSL_accept(ssl) == 1) {
                // The name is the server name indication the client sent, and it is null when none
                // was sent.
                const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
                seen = name ? name : "(none)";
            }
            SSL_free(ssl);
            SSL_CTX_free(ctx);
        });
        SslMailSocket s(true);
        ASSERT_TRUE(s.connect(host, l.port(), 5, nullptr).ok());
        // `seen` is written in the listener's thread, and it is read only after this join.
        l.join();
        EXPECT_EQ(seen, std::string(host) == "localhost" ? "localhost" : "(none)") << host;
    }
}

TEST(TlsExtras, StopFlagEndsAWaitingHandshake) {
    std::atomic<bool> done{false};  // outlives the listener's thread
    Listener l;
    l.serve([&](int) {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    std::atomic<bool> stop{false};
    // The flag is raised from another thread 300 ms in, while connect is still waiting on the
    // silent server.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    SslMailSocket s;
    // With a 60 s bound, only the stop flag can end this soon enough to give "stopped".
    Status st = s.connect("127.0.0.1", l.port(), 60, &stop);
    // The stopper is joined before the assertions, so `stop` stays alive as long as that thread
    // can still use it.
    stopper.join();
    done = true;
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text, "stopped");
}

}  // namespace
}  // namespace viv::net
