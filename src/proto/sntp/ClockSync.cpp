/*
 * Turns one SNTP query into a clock step. synchronise trims the server name, runs the query
 * function, adds the reply's offset to the current system time and passes the result to the
 * ClockSetter, stopping at the first failure. Each failure fills `failure`, and when reporting
 * also an error message. Success sets clockSet and, when reporting, a message with the server's
 * transmit time. The three-argument overload binds the real network query; callers may pass their
 * own QueryFunction instead.
 */
#include "proto/sntp/ClockSync.h"

#include <cmath>
#include <ctime>

#include "base/Strings.h"
#include "proto/sntp/SntpClient.h"

namespace viv::sntp {

namespace {

SyncMessage errorMessage(const char* text) {
    return SyncMessage{text, "Error", true};
}

}  // namespace

Status setClock(const NtpTimestamp& time, ClockSetter& setter) {
    return setter.setUtcNanos(toUnixNanos(time));
}

std::string serverTimeText(const NtpTimestamp& serverTime, double offsetSeconds) {
    int64_t nanos = toUnixNanos(serverTime);
    // Integer division splits the nanosecond count into whole seconds and milliseconds;
    // localtime_r then renders the seconds in the local zone.
    time_t secs = static_cast<time_t>(nanos / 1000000000);
    int millis = static_cast<int>((nanos % 1000000000) / 1000000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return format("The server time is [%04d-%02d-%02d  %02d:%02d:%02d.%03d].\n\nTime difference is %f sec.",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis,
                  offsetSeconds);
}

SyncOutcome synchronise(bool report, const std::string& server, ClockSetter& setter,
                        const QueryFunction& query) {
    SyncOutcome out;
    if (trim(server).empty()) {
        out.killTimer = true;
        out.failure = makeError(kHostNotFound, "no time server is set", ErrorKind::Transport);
        if (report)
            out.message = errorMessage("You have to set NTP server first.");
        return out;
    }
    Result<SntpResult> reply = query(std::string(trim(server)));
    if (!reply) {
        out.failure = reply.error();
        if (report)
            out.message = errorMessage("Failed to get time information from NTP server.");
        return out;
    }
    // The offset is below 2^32 s by construction, so this stays within 64 bits.
    int64_t shift = static_cast<int64_t>(std::llround(reply->offset * 1e9));
    // The system time is read after the reply arrived, so the offset is added to the present
    // moment rather than to the time the request went out.
    Status set = setClock(fromUnixNanos(systemUtcNanos() + shift), setter);
    if (!set) {
        out.failure = set.error();
        if (report)
            out.message = errorMessage("Failed to synchronize the time.");
        return out;
    }
    out.clockSet = true;
    if (report)
        out.message =
            SyncMessage{serverTimeText(reply->transmit, reply->offset), "Time synch. completed.", false};
    return out;
}

SyncOutcome synchronise(bool report, const std::string& server, ClockSetter& setter) {
    // The query runs with the default timeout from SntpClient.h.
    return synchronise(report, server, setter, [](const std::string& s) { return query(s, kNtpPort); });
}

}  // namespace viv::sntp
