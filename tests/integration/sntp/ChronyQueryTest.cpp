/*
 * Runs the SNTP client against a local chronyd and against a socket that never replies. It checks
 * the decoded reply fields and the path from synchronise through a FakeClockSetter. Every
 * synchronise call gets a lambda that aims query at the test's port, so only loopback is used.
 * Failure cases check that the setter is never called, so the machine's clock is left alone.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "ChronyServer.h"
#include "base/CheckError.h"
#include "platform/ClockSetter.h"
#include "proto/sntp/ClockSync.h"
#include "proto/sntp/SntpClient.h"

namespace viv::sntp {
namespace {

using testing::ChronyServer;

class ChronyTest : public ::testing::Test {
  protected:
    // Each test starts its own chronyd; if it fails to come up, the test ends with the server's
    // log.
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << "chronyd did not come up:\n" << server_.logText();
    }
    ChronyServer server_;
};

TEST_F(ChronyTest, QueryReadsTheServersClock) {
    int64_t before = systemUtcNanos();
    auto r = query("127.0.0.1", server_.port());
    int64_t after = systemUtcNanos();
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->stratum, 8);
    // A leap indicator of 3 would mean the server's clock is unsynchronised.
    EXPECT_NE(r->leap, 3);
    // chrony serves this machine's own clock, so it agrees with ours.
    EXPECT_LT(std::fabs(r->offset), 0.5);
    int64_t t3 = toUnixNanos(r->transmit);
    // The server's transmit time must fall within half a second either side of the window the
    // query was sent in.
    EXPECT_GE(t3, before - 500'000'000);
    EXPECT_LE(t3, after + 500'000'000);
    // Our own stamps must be in order: the reply's destination time cannot come before the
    // request's originate time.
    EXPECT_GE(toUnixNanos(r->destination), toUnixNanos(r->originate));
    EXPECT_LE(difference(r->receive, r->transmit), 0.0);
}

TEST_F(ChronyTest, SynchroniseSetsTheClockThroughTheSetter) {
    FakeClockSetter setter;
    int64_t before = systemUtcNanos();
    SyncOutcome out = synchronise(true, "127.0.0.1", setter,
                                  [&](const std::string& s) { return query(s, server_.port()); });
    ASSERT_TRUE(out.clockSet) << out.failure.text;
    ASSERT_TRUE(setter.lastSet);
    // The time handed to the setter must lie within one second of the local clock read before the
    // sync.
    EXPECT_LT(std::llabs(*setter.lastSet - before), 1'000'000'000LL);
    ASSERT_TRUE(out.message);
    EXPECT_EQ(out.message->title, "Time synch. completed.");
    EXPECT_EQ(out.message->text.rfind("The server time is [", 0), 0u) << out.message->text;
}

TEST_F(ChronyTest, StoppedServerFailsAndTheClockStays) {
    int port = server_.port();
    // The port is read before stopping the server, so the query goes to where chronyd had been
    // listening. The query is given 2000 as its time-out.
    server_.stop();
    FakeClockSetter setter;
    SyncOutcome out =
        synchronise(true, "127.0.0.1", setter, [&](const std::string& s) { return query(s, port, 2000); });
    EXPECT_FALSE(out.clockSet);
    EXPECT_EQ(setter.calls, 0);
    ASSERT_TRUE(out.message);
    EXPECT_EQ(out.message->text, "Failed to get time information from NTP server.");
}

// A server that takes the request and never answers: the query gives up after
// its full 10 s with the time-out code and nothing touches the clock.
TEST(SilentServer, GivesUpAfterTenSeconds) {
    // The socket is bound to loopback with port 0, so the kernel picks a free port, which
    // getsockname reads back. The socket is never read, so the request is taken and never
    // answered.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    int port = ntohs(a.sin_port);
    FakeClockSetter setter;
    auto started = std::chrono::steady_clock::now();
    SyncOutcome out =
        synchronise(false, "127.0.0.1", setter, [&](const std::string& s) { return query(s, port); });
    auto waited = std::chrono::steady_clock::now() - started;
    ::close(fd);
    // The wait must last at least the full query time-out, showing the client did not give up
    // early.
    EXPECT_GE(waited, std::chrono::milliseconds(kQueryTimeoutMs));
    EXPECT_EQ(out.failure.code, kWsaTimedOut);
    EXPECT_FALSE(out.clockSet);
    EXPECT_EQ(setter.calls, 0);
    // With false as synchronise's first argument, the failure produces no message, only the
    // failure code.
    EXPECT_FALSE(out.message);
}

}  // namespace
}  // namespace viv::sntp
