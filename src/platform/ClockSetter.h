#pragma once
// Setting the system clock. The real setter needs the privilege to set the
// time; without it the system's failure comes back as the error.
#include <cstdint>
#include <optional>

#include "base/Result.h"

namespace viv {

class ClockSetter {
  public:
    virtual ~ClockSetter() = default;
    // Sets the system clock (UTC) to unixNanos nanoseconds since 1970-01-01.
    // Error: the errno value and the system's text for it.
    virtual Status setUtcNanos(int64_t unixNanos) = 0;
};

// clock_settime(CLOCK_REALTIME).
class SystemClockSetter : public ClockSetter {
  public:
    Status setUtcNanos(int64_t unixNanos) override;
};

// Remembers what it was asked to set, and fails when told to.
class FakeClockSetter : public ClockSetter {
  public:
    Status setUtcNanos(int64_t unixNanos) override;
    std::optional<int64_t> lastSet;
    int calls = 0;
    int failWith = 0;  // errno to fail with; 0 succeeds
};

// The system clock now, in nanoseconds since 1970-01-01 (CLOCK_REALTIME).
int64_t systemUtcNanos();

}  // namespace viv
