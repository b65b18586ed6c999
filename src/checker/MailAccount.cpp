/*
 * Converts the stored WAITTIME and PORT values into usable seconds and ports.
 */
#include "checker/MailAccount.h"

#include <algorithm>

namespace viv {

int MailAccountSettings::waitSecondsFromStored(int stored) {
    // For example, a stored 30000 becomes 30, while 5000 becomes 5 and is then raised to 10.
    if (stored > kMaxWaitSeconds)
        stored /= 1000;
    return std::clamp(stored, kMinWaitSeconds, kMaxWaitSeconds);
}

int MailAccountSettings::portFromStored(AccountKind kind, bool useSsl, int stored) {
    if (stored >= 1 && stored <= 65535)
        return stored;
    return defaultPort(kind, useSsl);
}

}  // namespace viv
