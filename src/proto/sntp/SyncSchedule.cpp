/*
 * Computes the synchronisation period and splits a period too long for one timer into a chain of
 * steps.
 */
#include "proto/sntp/SyncSchedule.h"

#include <algorithm>

namespace viv::sntp {

int clampSyncMinutes(long long minutes) {
    return static_cast<int>(std::clamp<long long>(minutes, kMinSyncMinutes, kMaxSyncMinutes));
}

int64_t syncPeriodMs(long long minutes) {
    return static_cast<int64_t>(clampSyncMinutes(minutes)) * 60000;
}

SyncTimerAction onSyncTimer(bool syncClock, bool sleeping) {
    return syncClock && !sleeping ? SyncTimerAction::Synchronise : SyncTimerAction::Kill;
}

SteppedPeriod::SteppedPeriod(int64_t periodMs, int64_t maxStepMs)
    : period_(std::max<int64_t>(periodMs, 1)), maxStep_(std::max<int64_t>(maxStepMs, 1)) {}

int64_t SteppedPeriod::start() {
    remaining_ = period_;
    return std::min(remaining_, maxStep_);
}

SteppedPeriod::Expiry SteppedPeriod::stepExpired() {
    Expiry e;
    // Example: with period 5000 and step 2000, the steps are 2000, 2000 and 1000; the third expiry
    // fires and rearms for 2000. Before start remaining_ is 0, so the first expiry fires at once.
    remaining_ -= std::min(remaining_, maxStep_);
    if (remaining_ == 0) {
        e.fire = true;
        remaining_ = period_;
    }
    e.nextStepMs = std::min(remaining_, maxStep_);
    return e;
}

}  // namespace viv::sntp
