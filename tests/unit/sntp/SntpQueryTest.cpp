/*
 * Tests the SNTP request builder, the reply parser's checks, queries over UDP to a scripted
 * loopback server, host-name screening and the clock-sync layer that turns a query result into a
 * clock setting and a user message. replyTo forges a valid reply whose originate echoes the
 * request's transmit time, and each case then corrupts one field. Failures are checked by both
 * error code and ErrorKind, which separate a malformed reply, a server refusal and a transport
 * failure. FakeClockSetter records the time it is asked to set, so the real clock is never
 * changed.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ScriptedNtpServer.h"
#include "base/CheckError.h"
#include "platform/ClockSetter.h"
#include "proto/sntp/ClockSync.h"
#include "proto/sntp/SntpClient.h"

namespace viv::sntp {
namespace {

using testing::Bytes;
using testing::ScriptedNtpServer;

// A well-formed reply to `request` whose receive and transmit times are
// `serverTime`; `edit` then spoils it as a case needs.
Bytes replyTo(const Bytes& request, NtpTimestamp serverTime, const std::function<void(Bytes&)>& edit = {}) {
    // The fixed 48-byte header holds originate at offset 24, receive at 32 and transmit at 40.
    Bytes r(48, 0);
    r[0] = 0x24;  // leap 0, version 4, server mode
    // Stratum 2 lies inside the accepted range; the cases show 0 and 16 refused.
    r[1] = 2;
    // Copying the request's transmit time into originate is what lets the parser match the reply
    // to its request. A request shorter than 48 bytes leaves originate zero.
    if (request.size() >= 48)
        std::copy(request.begin() + 40, request.begin() + 48, r.begin() + 24);
    writeTimestamp(r.data() + 32, serverTime);
    writeTimestamp(r.data() + 40, serverTime);
    // Edits run after the timestamps are written, so they can overwrite or truncate anything.
    if (edit)
        edit(r);
    return r;
}

// The server time runs ahead of local UTC by the given seconds, so a query against it should
// measure about that offset.
NtpTimestamp nowPlus(double seconds) {
    return fromUnixNanos(systemUtcNanos() + static_cast<int64_t>(seconds * 1e9));
}

// Byte 0 packs leap (2 bits), version (3) and mode (3): 0x24 is leap 0, version 4, mode 4, and
// 0xE4 raises leap to 3. Broadcast mode and version 1 are accepted. Each refusal uses
// kWsaProtocolNotSupported and differs only in kind: Refused for leap 3 and strata 0 and 16, and
// Malformed for everything else.
TEST(SntpReply, ChecksEveryField) {
    auto packet = buildRequest(NtpTimestamp{0xE0000000u, 0x12345678u});
    Bytes request(packet.begin(), packet.end());
    NtpTimestamp serverTime{0xE0000010u, 0};
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
        bool accepted;
        ErrorKind kind = ErrorKind::Unknown;  // of the refusal
    } cases[] = {
        {"well formed", nullptr, true},
        {"broadcast mode", [](Bytes& r) { r[0] = 0x25; }, true},
        {"version 1", [](Bytes& r) { r[0] = 0x0C; }, true},
        {"0 bytes", [](Bytes& r) { r.clear(); }, false, ErrorKind::Malformed},
        {"1 byte", [](Bytes& r) { r.resize(1); }, false, ErrorKind::Malformed},
        {"47 bytes", [](Bytes& r) { r.resize(47); }, false, ErrorKind::Malformed},
        {"client mode 3", [](Bytes& r) { r[0] = 0x23; }, false, ErrorKind::Malformed},
        {"mode 0", [](Bytes& r) { r[0] = 0x20; }, false, ErrorKind::Malformed},
        {"version 0", [](Bytes& r) { r[0] = 0x04; }, false, ErrorKind::Malformed},
        {"version 5", [](Bytes& r) { r[0] = 0x2C; }, false, ErrorKind::Malformed},
        {"leap 3", [](Bytes& r) { r[0] = 0xE4; }, false, ErrorKind::Refused},
        {"stratum 0 (kiss of death)", [](Bytes& r) { r[1] = 0; }, false, ErrorKind::Refused},
        {"stratum 16", [](Bytes& r) { r[1] = 16; }, false, ErrorKind::Refused},
        {"transmit 0", [](Bytes& r) { std::fill(r.begin() + 40, r.end(), 0); }, false, ErrorKind::Malformed},
        {"wrong originate", [](Bytes& r) { r[31] ^= 1; }, false, ErrorKind::Malformed},
    };
    for (const Case& c : cases) {
        Bytes r = replyTo(request, serverTime, c.edit);
        auto parsed = parseReply(r.data(), r.size(), NtpTimestamp{0xE0000000u, 0x12345678u});
        EXPECT_EQ(parsed.ok(), c.accepted) << c.name;
        if (!parsed.ok()) {
            EXPECT_EQ(parsed.error().code, kWsaProtocolNotSupported) << c.name;
            EXPECT_EQ(parsed.error().kind, c.kind) << c.name;
        }
    }
    // The reply is parsed again on its own to check that stratum, transmit and originate are the
    // values that were written.
    auto good = parseReply(replyTo(request, serverTime).data(), 48, NtpTimestamp{0xE0000000u, 0x12345678u});
    ASSERT_TRUE(good);
    EXPECT_EQ(good->stratum, 2);
    EXPECT_EQ(good->transmit, serverTime);
    EXPECT_EQ(good->originate, (NtpTimestamp{0xE0000000u, 0x12345678u}));
}

// 0x1B is leap 0, version 3, client mode 3, and every byte before the transmit field at offset 40
// must be zero.
TEST(SntpRequest, ClientModeVersionThreeAndOurTime) {
    auto r = buildRequest(NtpTimestamp{0xDEADBEEFu, 0x01020304u});
    EXPECT_EQ(r[0], 0x1B);
    for (size_t i = 1; i < 40; ++i) ASSERT_EQ(r[i], 0) << i;
    EXPECT_EQ(readTimestamp(r.data() + 40), (NtpTimestamp{0xDEADBEEFu, 0x01020304u}));
}

// Each case starts a fresh server and expects exactly one request, so query must not retry after a
// bad or missing reply. The 1500-byte case shows that bytes after a valid header are ignored and
// that the 3 s lead shows up as the offset.
TEST(SntpQuery, HostileRepliesOverUdp) {
    struct Case {
        const char* name;
        std::function<std::optional<Bytes>(const Bytes&)> script;
        int error;  // 0: accepted
        ErrorKind kind = ErrorKind::Unknown;
    } cases[] = {
        {"0 bytes", [](const Bytes&) { return Bytes{}; }, kWsaProtocolNotSupported, ErrorKind::Malformed},
        {"1 byte", [](const Bytes&) { return Bytes{0x24}; }, kWsaProtocolNotSupported, ErrorKind::Malformed},
        {"47 bytes",
         [](const Bytes& q) {
             auto r = replyTo(q, nowPlus(0));
             r.resize(47);
             return r;
         },
         kWsaProtocolNotSupported, ErrorKind::Malformed},
        {"mode 3", [](const Bytes& q) { return replyTo(q, nowPlus(0), [](Bytes& r) { r[0] = 0x1B; }); },
         kWsaProtocolNotSupported, ErrorKind::Malformed},
        {"leap 3", [](const Bytes& q) { return replyTo(q, nowPlus(0), [](Bytes& r) { r[0] |= 0xC0; }); },
         kWsaProtocolNotSupported, ErrorKind::Refused},
        {"stratum 0", [](const Bytes& q) { return replyTo(q, nowPlus(0), [](Bytes& r) { r[1] = 0; }); },
         kWsaProtocolNotSupported, ErrorKind::Refused},
        {"transmit 0",
         [](const Bytes& q) {
             return replyTo(q, nowPlus(0), [](Bytes& r) { std::fill(r.begin() + 40, r.begin() + 48, 0); });
         },
         kWsaProtocolNotSupported, ErrorKind::Malformed},
        {"wrong originate",
         [](const Bytes& q) { return replyTo(q, nowPlus(0), [](Bytes& r) { r[30] ^= 0x40; }); },
         kWsaProtocolNotSupported, ErrorKind::Malformed},
        {"1500 bytes with a good header",
         [](const Bytes& q) {
             auto r = replyTo(q, nowPlus(3));
             r.resize(1500, 0xAA);
             return r;
         },
         0},
        {"no reply", [](const Bytes&) { return std::optional<Bytes>(); }, kWsaTimedOut, ErrorKind::Transport},
    };
    for (const Case& c : cases) {
        ScriptedNtpServer server(c.script);
        ASSERT_NE(server.port(), 0);
        // The 300 ms timeout keeps the no-reply case short.
        auto r = query("127.0.0.1", server.port(), 300);
        if (c.error == 0) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().text;
            EXPECT_NEAR(r->offset, 3.0, 0.25) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().code, c.error) << c.name;
            EXPECT_EQ(r.error().kind, c.kind) << c.name;
        }
        EXPECT_EQ(server.requests(), 1) << c.name;
    }
}

TEST(SntpQuery, EraOneServerTimeGivesTheRightOffset) {
    // 2040-07-04 12:00:00 UTC has the top bit of its seconds clear.
    NtpTimestamp t2040 = fromCalendar({2040, 7, 4, 3, 12, 0, 0, 0});
    ScriptedNtpServer server([&](const Bytes& q) { return replyTo(q, t2040); });
    auto r = query("127.0.0.1", server.port(), 2000);
    ASSERT_TRUE(r) << r.error().text;
    // The expected offset is the 2040 instant in Unix seconds minus the present time. It comes out
    // right only if the reply's seconds, with their top bit clear, are read as era 1.
    double expected = 2225016000.0 - static_cast<double>(systemUtcNanos()) / 1e9;
    EXPECT_NEAR(r->offset, expected, 1.0);

    FakeClockSetter setter;
    // synchronise gets the query as a function, here the real query against the same server, and
    // the fake setter records the Unix nanoseconds it would have set.
    auto out = synchronise(true, "127.0.0.1", setter,
                           [&](const std::string& s) { return query(s, server.port(), 2000); });
    ASSERT_TRUE(out.clockSet);
    ASSERT_TRUE(setter.lastSet);
    EXPECT_NEAR(static_cast<double>(*setter.lastSet) / 1e9, 2225016000.0, 1.0);
}

TEST(SntpQuery, Ipv6LiteralWithOrWithoutBrackets) {
    ScriptedNtpServer server([](const Bytes& q) { return replyTo(q, nowPlus(-2)); }, /*ipv6=*/true);
    // Port 0 means binding to ::1 failed, so this host has no IPv6 loopback.
    if (server.port() == 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    // Both forms must reach the server, so query has to accept a bracketed literal as well as a
    // bare one.
    for (const char* host : {"::1", "[::1]"}) {
        auto r = query(host, server.port(), 2000);
        ASSERT_TRUE(r) << host << ": " << r.error().text;
        EXPECT_NEAR(r->offset, -2.0, 0.25) << host;
    }
}

// Each name must fail with kHostNotFound, classed as a Transport error.
TEST(SntpQuery, BadServerNamesFailWithoutALookup) {
    const char* names[] = {"", "bad host", "a..b", "-\x01", "x.y/z"};
    for (const char* n : names) {
        auto r = query(n, 123, 100);
        ASSERT_FALSE(r) << n;
        EXPECT_EQ(r.error().code, kHostNotFound) << n;
        EXPECT_EQ(r.error().kind, ErrorKind::Transport) << n;
    }
    std::string tooLong(300, 'a');
    EXPECT_EQ(query(tooLong, 123, 100).error().code, kHostNotFound);
    // A 64-character label is rejected. Hyphens, digits and underscores inside labels are allowed.
    EXPECT_FALSE(plausibleHostName(std::string(64, 'a') + ".org"));
    EXPECT_TRUE(plausibleHostName("time-1.example_net.org"));
}

// The server is destroyed before the query, so nothing listens on its port. The query must then
// report kConnectionRefused rather than wait out its 2000 ms timeout.
TEST(SntpQuery, ClosedPortIsRefused) {
    int port;
    {
        ScriptedNtpServer server([](const Bytes&) { return std::optional<Bytes>(); });
        port = server.port();
    }
    auto r = query("127.0.0.1", port, 2000);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, kConnectionRefused);
    // Nobody listening is a transport failure, not a server that said no.
    EXPECT_EQ(r.error().kind, ErrorKind::Transport);
}

// Sets TZ to UTC for each test, so formatted times in messages don't depend on the machine's zone.
// TearDown restores the previous value, or its absence.
class ClockSyncTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz)
            savedTz_ = tz;
        hadTz_ = tz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        if (hadTz_)
            ::setenv("TZ", savedTz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::string savedTz_;
    bool hadTz_ = false;
    FakeClockSetter setter_;
};

// The cases cover an empty server name, one of blanks only, a failing query, a setter refusing
// with EPERM, and success. Each runs with and without reporting, and only a missing server name
// sets killTimer. With report false no message is produced, but the clock is still set on success.
TEST_F(ClockSyncTest, MessagesAndClockPerOutcome) {
    SntpResult good;
    good.transmit = fromCalendar({2040, 7, 4, 3, 12, 0, 0, 500});
    good.offset = 1.0;
    auto answers = [&](const std::string&) -> Result<SntpResult> { return good; };
    auto fails = [](const std::string&) -> Result<SntpResult> { return Error{kWsaTimedOut, "no reply"}; };
    struct Case {
        const char* name;
        std::string server;
        QueryFunction query;
        int setterErrno;
        bool clockSet;
        bool killTimer;
        const char* text;
        const char* title;
    } cases[] = {
        {"no server", "", answers, 0, false, true, "You have to set NTP server first.", "Error"},
        {"blank server", "  ", answers, 0, false, true, "You have to set NTP server first.", "Error"},
        {"no reply", "time.test", fails, 0, false, false, "Failed to get time information from NTP server.",
         "Error"},
        {"no privilege", "time.test", answers, EPERM, false, false, "Failed to synchronize the time.",
         "Error"},
        {"success", "time.test", answers, 0, true, false,
         "The server time is [2040-07-04  12:00:00.500].\n\nTime difference is 1.000000 sec.",
         "Time synch. completed."},
    };
    for (const Case& c : cases) {
        for (bool report : {true, false}) {
            FakeClockSetter setter;
            setter.failWith = c.setterErrno;
            int64_t before = systemUtcNanos();
            SyncOutcome out = synchronise(report, c.server, setter, c.query);
            EXPECT_EQ(out.clockSet, c.clockSet) << c.name;
            EXPECT_EQ(out.killTimer, c.killTimer) << c.name;
            EXPECT_EQ(setter.lastSet.has_value(), c.clockSet) << c.name;
            if (c.clockSet) {
                // On success the clock goes to about now plus the 1.0 s offset, not to the reply's
                // 2040 transmit time.
                EXPECT_NEAR(static_cast<double>(*setter.lastSet - before) / 1e9, 1.0, 0.5) << c.name;
            }
            if (!report) {
                EXPECT_FALSE(out.message) << c.name;
                continue;
            }
            ASSERT_TRUE(out.message) << c.name;
            EXPECT_EQ(out.message->text, c.text) << c.name;
            EXPECT_EQ(out.message->title, c.title) << c.name;
            EXPECT_EQ(out.message->error, !c.clockSet) << c.name;
        }
    }
}

// A silent server must make synchronise wait at least the full 200 ms query timeout. The setter
// must never be called, and the timeout appears in out.failure as a Transport error.
TEST_F(ClockSyncTest, SilentServerLeavesTheClockAlone) {
    ScriptedNtpServer server([](const Bytes&) { return std::optional<Bytes>(); });
    auto started = std::chrono::steady_clock::now();
    SyncOutcome out = synchronise(true, "127.0.0.1", setter_,
                                  [&](const std::string& s) { return query(s, server.port(), 200); });
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
    EXPECT_FALSE(out.clockSet);
    EXPECT_EQ(out.failure.code, kWsaTimedOut);
    EXPECT_EQ(out.failure.kind, ErrorKind::Transport);
    EXPECT_EQ(setter_.calls, 0);
}

// A 2040 time with 500 ms must reach the setter as Unix nanoseconds 2225016000.5e9. When the
// setter fails with EPERM, setClock's Status must carry that code.
TEST(SetClock, PassesTheTimeInUnixNanoseconds) {
    FakeClockSetter setter;
    ASSERT_TRUE(setClock(fromCalendar({2040, 7, 4, 3, 12, 0, 0, 500}), setter));
    ASSERT_TRUE(setter.lastSet);
    EXPECT_NEAR(static_cast<double>(*setter.lastSet), 2225016000.5e9, 1.0);
    setter.failWith = EPERM;
    Status s = setClock(fromCalendar({2026, 1, 1, 4, 0, 0, 0, 0}), setter);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().code, EPERM);
}

TEST(SystemClockSetter, ReportsTheSystemsRefusal) {
    // A time before 1970 is refused by the system before any privilege check,
    // so this never changes the clock, even when run as root.
    SystemClockSetter setter;
    Status s = setter.setUtcNanos(-5'000'000'000LL);
    ASSERT_FALSE(s);
    // Either errno is allowed, and both must be classed as Refused with a non-empty message.
    EXPECT_TRUE(s.error().code == EINVAL || s.error().code == EPERM) << s.error().code;
    EXPECT_EQ(s.error().kind, ErrorKind::Refused);
    EXPECT_FALSE(s.error().text.empty());
}

}  // namespace
}  // namespace viv::sntp
