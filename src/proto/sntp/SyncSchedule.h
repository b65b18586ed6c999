#pragma once
// When the synchronisation timer runs and how long its period is.
#include <cstdint>

namespace viv::sntp {

inline constexpr int kDefaultSyncMinutes = 1200;  // "SYNCTIME"
inline constexpr int kMinSyncMinutes = 1;
inline constexpr int kMaxSyncMinutes = 99999;
inline constexpr const char* kDefaultTimeServer = "pool.ntp.org";  // "SNTP"

// "SYNCTIME" clamped to 1..99999 minutes.
int clampSyncMinutes(long long minutes);
// The timer period in milliseconds of the clamped minutes (up to about 6e9,
// so 64 bits).
int64_t syncPeriodMs(long long minutes);

enum class SyncTimerAction { Kill, Synchronise };
// Each expiry: synchronise when "SYNCCLOCK" is on and not sleeping, else kill.
SyncTimerAction onSyncTimer(bool syncClock, bool sleeping);

// A period longer than one timer can hold runs as a chain of steps of at most
// maxStepMs each; only the last step fires.
class SteppedPeriod {
  public:
    explicit SteppedPeriod(int64_t periodMs, int64_t maxStepMs = INT32_MAX);
    // Arms the period from the start; returns the first step's length.
    int64_t start();
    struct Expiry {
        bool fire = false;       // the whole period has run: do the work
        int64_t nextStepMs = 0;  // arm the timer again for this long
    };
    // One step ran out. When the period is complete it fires and starts over.
    Expiry stepExpired();

  private:
    int64_t period_;
    int64_t maxStep_;
    int64_t remaining_ = 0;
};

}  // namespace viv::sntp
