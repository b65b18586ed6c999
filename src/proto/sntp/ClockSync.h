#pragma once
// The clock synchronisation behind the timer and the "&Time Synchronize" menu
// item. Blocking (it queries the server): run it off the user-interface
// thread and show the returned message there.
#include <functional>
#include <optional>
#include <string>

#include "base/Result.h"
#include "platform/ClockSetter.h"
#include "proto/sntp/SntpPacket.h"

namespace viv::sntp {

struct SyncMessage {
    std::string text;
    std::string title;
    bool error = false;  // error icon; the information icon otherwise
};

struct SyncOutcome {
    bool clockSet = false;
    // No server is set: the caller kills the synchronisation timer.
    bool killTimer = false;
    // Only when reporting: what to show (balloon or message box).
    std::optional<SyncMessage> message;
    Error failure;  // why it failed (code 0 on success)
};

using QueryFunction = std::function<Result<SntpResult>(const std::string& server)>;

// Queries server, sets the clock to now + offset (64-bit nanoseconds) through
// setter, and when `report` is true returns the message for the user:
// "You have to set NTP server first.", "Failed to get time information from
// NTP server.", "Failed to synchronize the time." (title "Error"), or the
// server time in local time with the difference (title "Time synch.
// completed."). The clock is untouched unless a valid reply came.
SyncOutcome synchronise(bool report, const std::string& server, ClockSetter& setter,
                        const QueryFunction& query);

// The same with the real query on port 123.
SyncOutcome synchronise(bool report, const std::string& server, ClockSetter& setter);

// Sets the system clock (UTC) to an NTP time, read with the era rule.
Status setClock(const NtpTimestamp& time, ClockSetter& setter);

// "The server time is [...]" text for the server's transmit time shown in
// local time, and the offset.
std::string serverTimeText(const NtpTimestamp& serverTime, double offsetSeconds);

}  // namespace viv::sntp
