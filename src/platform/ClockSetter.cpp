/*
 * Sets CLOCK_REALTIME from a nanosecond count since 1970, split into a timespec's seconds and
 * nanoseconds. The fake setter counts calls and records the last value, or fails with a chosen
 * errno.
 */
#include "platform/ClockSetter.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace viv {

namespace {

int64_t floorDiv(int64_t a, int64_t b) {
    // Rounds toward minus infinity so the nanosecond part stays in 0..999999999 before 1970: -1 ns
    // gives -1 s and 999999999 ns.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

Status SystemClockSetter::setUtcNanos(int64_t unixNanos) {
    timespec ts{};
    int64_t secs = floorDiv(unixNanos, 1000000000);
    ts.tv_sec = static_cast<time_t>(secs);
    ts.tv_nsec = static_cast<long>(unixNanos - secs * 1000000000);
    if (::clock_settime(CLOCK_REALTIME, &ts) != 0) {
        int e = errno;
        // The system said no (no right to set the clock, say).
        return makeError(e, std::strerror(e), ErrorKind::Refused);
    }
    return Status::success();
}

Status FakeClockSetter::setUtcNanos(int64_t unixNanos) {
    ++calls;
    if (failWith != 0)
        return makeError(failWith, std::strerror(failWith), ErrorKind::Refused);
    lastSet = unixNanos;
    return Status::success();
}

int64_t systemUtcNanos() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace viv
