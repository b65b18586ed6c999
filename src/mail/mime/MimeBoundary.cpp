/*
 * Makes boundary strings from a per-call generator seeded with the time and the entity's address.
 * A counter, shared under a mutex, is added to each.
 */
#include "mail/mime/MimeBoundary.h"

#include <cstdint>
#include <ctime>
#include <mutex>
#include <random>

#include "base/Strings.h"

namespace viv::mime {

namespace {

std::mutex gMutex;
int gCounter = 0;

}  // namespace

std::string makeBoundary(const void* entity) {
    auto seed = static_cast<uint64_t>(std::time(nullptr)) ^ reinterpret_cast<uintptr_t>(entity);
    // The high half is folded into the low, so the upper bits still affect the seed after the
    // cast.
    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(seed ^ (seed >> 32)));
    int counter;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        counter = ++gCounter;
        // After 9 the counter is zeroed, so the next call gets 1 and values run 1 to 9.
        if (gCounter >= 9)
            gCounter = 0;
    }
    // Each random field is kept within 0..32767 so it never needs more than six digits.
    unsigned r1 = random() & 0x7FFF;
    unsigned r2 = random() & 0x7FFF;
    return format("___NextPart_%03d_%06u.%06u___", counter, r2, r1);
}

void resetBoundaryCounter() {
    std::lock_guard<std::mutex> lock(gMutex);
    gCounter = 0;
}

}  // namespace viv::mime
