#pragma once
// Time since the last sign of life from a server, on the monotonic clock so
// that a change of the wall clock neither ends nor stretches a wait.
#include <chrono>

namespace viv::net {

class ActivityTimer {
  public:
    ActivityTimer() { restart(); }
    // Starts counting again from now.
    void restart() { start_ = std::chrono::steady_clock::now(); }
    // Seconds since the last restart (or construction).
    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    // Milliseconds since the last restart, whole.
    long long elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start_)
            .count();
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace viv::net
