#pragma once
// The monotonic clock the reply driver measures silence and speed on. A null
// clock means std::chrono::steady_clock itself, so production code pays one
// branch; tests pass a clock they move by hand and never wait real seconds.
#include <chrono>

namespace viv::net {

class Clock {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point now() const = 0;
};

inline Clock::time_point nowOn(const Clock* clock) {
    return clock ? clock->now() : std::chrono::steady_clock::now();
}

}  // namespace viv::net
