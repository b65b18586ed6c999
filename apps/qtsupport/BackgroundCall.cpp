/*
 * Builds the guard that background calls check: it points at the receiver until the receiver's
 * destroyed signal clears it under the mutex.
 */
#include "qtsupport/BackgroundCall.h"

namespace viv::gui::detail {

std::shared_ptr<ReceiverGuard> guardFor(QObject* receiver) {
    auto guard = std::make_shared<ReceiverGuard>();
    guard->receiver = receiver;
    QObject::connect(receiver, &QObject::destroyed, [guard] {
        std::lock_guard<std::mutex> lock(guard->mutex);
        guard->receiver = nullptr;
    });
    return guard;
}

}  // namespace viv::gui::detail
