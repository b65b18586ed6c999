#pragma once
#include "alarms/LocalTime.h"

namespace viv::alarms::testing {

// A local clock the test sets by hand.
class FakeClock : public LocalClock {
  public:
    LocalTime now() const override { return now_; }
    void set(int year, int month, int day, int hour, int minute, int second) {
        now_ = makeLocalTime(year, month, day, hour, minute, second);
    }

  private:
    LocalTime now_ = makeLocalTime(2026, 6, 10, 8, 0, 0);
};

}  // namespace viv::alarms::testing
