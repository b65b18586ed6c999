// Both HTTP transports against pages of a real server that misbehave.
#include <gtest/gtest.h>

#include <chrono>

#include "TestSite.h"
#include "proto/http/CurlHttpEngine.h"
#include "proto/http/HttpClient.h"
#include "proto/http/SharedHttpClient.h"
#include "support/StatusCheck.h"
#include "testing/TempDir.h"

namespace viv::http {
namespace {

class HttpMisbehaviour : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        site_ = new viv::testing::TestSite(dir_->path(), viv::testing::sharedCertificateFolder());
    }
    static void TearDownTestSuite() {
        delete site_;
        delete dir_;
    }
    static TempDir* dir_;
    static viv::testing::TestSite* site_;
};

TempDir* HttpMisbehaviour::dir_ = nullptr;
viv::testing::TestSite* HttpMisbehaviour::site_ = nullptr;

struct Case {
    const char* name;
    const char* path;
    bool ok;
    // How the own client puts the failure: the site's answers lead nowhere
    // (Refused) or its bytes break the framing (Malformed).
    ErrorKind ownKind = ErrorKind::Unknown;
    // Over TLS when it differs: a stream cut without the TLS close is a
    // transport failure before the framing can be judged.
    ErrorKind ownKindOverTls = ErrorKind::Unknown;
    // How the platform engine puts it, and the status it gave up on when it
    // refused (its code then). The engine judges the framing itself and
    // reports a broken one, or a declared length over the cap, as a failed
    // transfer.
    ErrorKind engineKind = ErrorKind::Unknown;
    int engineRefusedStatus = 0;
};

const Case kCases[] = {
    {"ten_redirects_followed", "/hop?n=10", true},
    {"eleven_redirects_fail", "/hop?n=11", false, ErrorKind::Refused, ErrorKind::Unknown, ErrorKind::Refused,
     302},
    {"endless_redirects_fail", "/loop", false, ErrorKind::Refused, ErrorKind::Unknown, ErrorKind::Refused,
     302},
    {"use_proxy_fails", "/proxy", false, ErrorKind::Refused, ErrorKind::Unknown, ErrorKind::Refused, 305},
    {"fewer_bytes_than_length_fail", "/short", false, ErrorKind::Malformed, ErrorKind::Transport,
     ErrorKind::Transport},
    {"huge_chunk_size_fails", "/badchunk", false, ErrorKind::Malformed, ErrorKind::Unknown,
     ErrorKind::Transport},
    {"gigabyte_body_fails", "/huge", false, ErrorKind::Malformed, ErrorKind::Unknown, ErrorKind::Transport},
    {"gigabyte_until_close_fails", "/huge-close", false, ErrorKind::Malformed, ErrorKind::Unknown,
     ErrorKind::Malformed},
};

TEST_F(HttpMisbehaviour, OwnClient) {
    ASSERT_TRUE(site_->running());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const std::string& base : {site_->http(), site_->https()}) {
            HttpClient client(defaultConnector());
            ASSERT_TRUE(test::succeeded(client.Open("GET", base + c.path)));
            Status sent = client.Send(std::nullopt);
            EXPECT_EQ(sent.ok(), c.ok) << base << " " << test::why(sent);
            ErrorKind kind = base == site_->https() && c.ownKindOverTls != ErrorKind::Unknown
                                 ? c.ownKindOverTls
                                 : c.ownKind;
            if (!c.ok && !sent.ok()) {
                EXPECT_EQ(sent.error().kind, kind) << base << " " << test::why(sent);
            }
            EXPECT_LE(client.body().size(), size_t{64} << 20);
        }
    }
}

TEST_F(HttpMisbehaviour, PlatformEngine) {
    ASSERT_TRUE(site_->running());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const std::string& base : {site_->http(), site_->https()}) {
            CurlHttpEngine engine;
            Status got = engine.Get(base + c.path, "X-Rule: 1");
            // The engine succeeds on any complete response; only a 2xx is a page.
            EXPECT_EQ(got.ok() && engine.statusCode() == 200, c.ok) << base << " " << test::why(got);
            if (!c.ok && !got.ok()) {
                EXPECT_EQ(got.error().kind, c.engineKind) << base << " " << test::why(got);
                // The code of a refusal is the status; otherwise it is the engine's.
                if (c.engineKind == ErrorKind::Refused) {
                    EXPECT_EQ(got.error().code, c.engineRefusedStatus) << base;
                }
            }
        }
    }
}

TEST_F(HttpMisbehaviour, SlowTrickleEndsAtTheExchangeDeadline) {
    ASSERT_TRUE(site_->running());
    auto start = std::chrono::steady_clock::now();
    HttpClient client(defaultConnector());
    client.setTimeouts(30, 2);
    ASSERT_TRUE(test::succeeded(client.Open("GET", site_->http() + "/slow?gap=0.5")));
    Status sent = client.Send(std::nullopt);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind, ErrorKind::Transport) << test::why(sent);
    CurlHttpEngine engine;
    engine.setTimeouts(5, 30, 2);
    EXPECT_FALSE(engine.Get(site_->http() + "/slow?gap=0.5", "").ok());
    // Both gave up long before the 50 s the page would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(HttpMisbehaviour, CertificateOutsideTheTrustStoreIsRefused) {
    // A second site with its own certificate, which the trust store does not hold.
    TempDir other;
    ASSERT_TRUE(viv::testing::makeTestCertificate(other.path()));
    viv::testing::TestSite stranger(other.path(), other.path());
    ASSERT_TRUE(stranger.running());
    HttpClient client(defaultConnector());
    ASSERT_TRUE(test::succeeded(client.Open("GET", stranger.https() + "/login")));
    Status refused = client.Send(std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("certificate"), std::string::npos) << refused.error().text;
    CurlHttpEngine engine;
    EXPECT_FALSE(engine.Get(stranger.https() + "/login", "").ok());
    engine.setAcceptUntrusted(true);
    EXPECT_TRUE(test::succeeded(engine.Get(stranger.https() + "/login", "")));
    // The trusted site still works on both.
    ASSERT_TRUE(test::succeeded(client.Open("GET", site_->https() + "/login")));
    EXPECT_TRUE(test::succeeded(client.Send(std::nullopt)));
}

}  // namespace
}  // namespace viv::http

namespace viv::http {
namespace {

TEST_F(HttpMisbehaviour, PlatformEngineHeaderTextsAndRedirects) {
    ASSERT_TRUE(site_->running());
    CurlHttpEngine e;
    ASSERT_TRUE(test::succeeded(e.Get(site_->http() + "/echo", "  X-Rule: one\r\nX-Two: two  ")));
    EXPECT_NE(e.body().find("User-Agent: " + std::string(kUserAgent) + "\n"), std::string::npos) << e.body();
    EXPECT_NE(e.body().find("Accept: text/*\n"), std::string::npos);
    EXPECT_NE(e.body().find("X-Rule: one\n"), std::string::npos);
    EXPECT_NE(e.body().find("X-Two: two\n"), std::string::npos);
    ASSERT_TRUE(test::succeeded(e.Post(site_->http() + "/to-echo?code=303", "a=b", "X-Rule: one")));
    // Followed as a GET with the fixed header texts only.
    EXPECT_EQ(e.statusCode(), 200);
    EXPECT_EQ(e.body().find("X-Rule"), std::string::npos) << e.body();
    EXPECT_EQ(e.body().find("Content-Type"), std::string::npos) << e.body();
    EXPECT_EQ(e.finalUrl(), site_->http() + "/echo");
    // 307 is not one the engine follows: the response itself is the answer.
    ASSERT_TRUE(test::succeeded(e.Get(site_->http() + "/to-echo?code=307", "")));
    EXPECT_EQ(e.statusCode(), 307);
}

}  // namespace
}  // namespace viv::http
