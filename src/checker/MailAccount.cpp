#include "checker/MailAccount.h"

#include <algorithm>

namespace viv {

int MailAccount::waitSecondsFromStored(int stored) {
    if (stored > kMaxWaitSeconds)
        stored /= 1000;
    return std::clamp(stored, kMinWaitSeconds, kMaxWaitSeconds);
}

int MailAccount::portFromStored(AccountKind kind, bool useSsl, int stored) {
    if (stored >= 1 && stored <= 65535)
        return stored;
    return defaultPort(kind, useSsl);
}

}  // namespace viv
