#pragma once
// Ends a transfer that trickles. The silence timer alone restarts on every
// byte, so a server sending one byte a second could hold a reply open for
// days; this counts the bytes of a whole window instead and calls the
// transfer too slow when a window passed with fewer than the minimum.
#include <chrono>
#include <cstddef>

namespace viv::net {

struct LowSpeedSettings {
    size_t minBytes = 1000;                   // at least this many bytes ...
    std::chrono::milliseconds window{60000};  // ... in every window of this length
};

class LowSpeedLimit {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LowSpeedLimit(LowSpeedSettings settings = {}) : s_(settings) {}

    // Starts a new transfer at `now` (a reply begins).
    void start(Clock::time_point now) {
        windowStart_ = now;
        bytes_ = 0;
    }
    // Counts bytes received at `now`.
    void add(size_t n) { bytes_ += n; }
    // True when a whole window passed with fewer than minBytes in it. A window
    // that met the minimum starts the next one at `now`.
    bool tooSlow(Clock::time_point now) {
        if (s_.minBytes == 0 || now - windowStart_ < s_.window)
            return false;
        if (bytes_ < s_.minBytes)
            return true;
        start(now);
        return false;
    }
    const LowSpeedSettings& settings() const { return s_; }
    void setSettings(LowSpeedSettings s) { s_ = s; }

  private:
    LowSpeedSettings s_;
    Clock::time_point windowStart_ = Clock::now();
    size_t bytes_ = 0;
};

}  // namespace viv::net
