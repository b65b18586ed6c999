/*
 * Counts down a process-wide budget set by armFaultPoint; the call that uses it up exits.
 */
#include "store/FaultPoint.h"

#include <unistd.h>

#include <atomic>

namespace viv::store {

namespace {
std::atomic<long> remaining{0};
int exitStatus = 0;
}  // namespace

void faultPoint() {
    if (remaining.load(std::memory_order_relaxed) <= 0)
        return;
    // A prior value of 1 marks the n-th call.
    if (remaining.fetch_sub(1) == 1)
        ::_exit(exitStatus);
}

void armFaultPoint(long n, int exitCode) {
    exitStatus = exitCode;
    remaining.store(n > 0 ? n : 0);
}

}  // namespace viv::store
