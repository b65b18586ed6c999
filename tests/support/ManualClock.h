#pragma once
// A clock that moves only when a test (or a scripted server with nothing to
// say) moves it, so time-outs and speed limits are reached at once and the
// same way on every run.
#include <chrono>

#include "net/Clock.h"

namespace viv::test {

class ManualClock : public net::Clock {
  public:
    time_point now() const override { return now_; }
    void advance(std::chrono::milliseconds by) { now_ += by; }

  private:
    // Far from zero, so "now minus a window" never goes before the epoch.
    time_point now_ = time_point(std::chrono::hours(24));
};

}  // namespace viv::test
