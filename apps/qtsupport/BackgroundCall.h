#pragma once
// Runs a blocking call (a name look-up, a time query, an update check) on a
// thread of its own and hands its result to the user-interface thread, so the
// event loop never waits for the network. The thread is not joined: when the
// receiver is gone by the time the call returns, the result is dropped.
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace viv::gui {

namespace detail {
// Who is still there to receive a result; cleared when the receiver goes.
struct ReceiverGuard {
    std::mutex mutex;
    QObject* receiver = nullptr;
};
std::shared_ptr<ReceiverGuard> guardFor(QObject* receiver);
}  // namespace detail

// Calls work() on a new thread, then done(result) as a queued call on
// receiver's thread, unless receiver was destroyed meanwhile.
template <class T>
void runInBackground(QObject* receiver, std::function<T()> work, std::function<void(T)> done) {
    auto guard = detail::guardFor(receiver);
    std::thread([guard, work = std::move(work), done = std::move(done)]() mutable {
        T result = work();
        // Posting under the lock: the receiver's destruction either comes
        // first (receiver is null) or removes the posted call with it.
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->receiver)
            QMetaObject::invokeMethod(
                guard->receiver, [done = std::move(done), result = std::move(result)] { done(result); },
                Qt::QueuedConnection);
    }).detach();
}

}  // namespace viv::gui
