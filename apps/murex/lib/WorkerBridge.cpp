/*
 * Runs queued jobs on one thread and sends each result back to the bridge as a queued finished()
 * signal. submit() and closeConnection() push items onto Shared's queue under its mutex and wake
 * the loop. The loop takes one item at a time, runs it through the WorkerOperations outside the
 * lock and posts the result through the receiver guard. stop() sets the flag, empties the queue
 * and waits for the loop to mark itself done, then joins or detaches the thread.
 */
#include "murex/lib/WorkerBridge.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "crash/CrashReport.h"
#include "qtsupport/BackgroundCall.h"

namespace viv::murex {

// Everything the thread uses lives here and is kept alive by the thread
// itself, so a worker left stuck at shut-down never uses freed memory.
struct WorkerBridge::Shared {
    struct Item {
        // True for a queued connection close, which carries only the timer id and produces no
        // result.
        bool closeOnly = false;
        WorkerJob job;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<Item> queue;
    // Atomic because jobs read it through env.stop without the mutex; stop() sets it and nothing
    // here clears it.
    std::atomic<bool> stop{false};
    // running() reads started and done together, so it is false before start() and after the loop
    // has ended.
    bool started = false;
    bool done = false;
    std::unique_ptr<WorkerOperations> operations;
    std::shared_ptr<gui::detail::ReceiverGuard> receiver;
    std::thread thread;

    void loop();
    void post(WorkerResult result);
};

void WorkerBridge::Shared::post(WorkerResult result) {
    // Posting under the guard's mutex: when the bridge is already destroyed, receiver is null and
    // the result is dropped.
    std::lock_guard<std::mutex> lock(receiver->mutex);
    auto* bridge = static_cast<WorkerBridge*>(receiver->receiver);
    if (!bridge)
        return;
    QMetaObject::invokeMethod(
        bridge, [bridge, result = std::move(result)] { emit bridge->finished(result); },
        Qt::QueuedConnection);
}

void WorkerBridge::Shared::loop() {
    crash::prepareThreadForCrashReport();
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Sleeps until there is work or a stop; a stop wins over a non-empty queue, so pending
            // items are abandoned.
            wake.wait(lock, [this] { return stop.load() || !queue.empty(); });
            if (stop.load())
                break;
            item = std::move(queue.front());
            queue.pop_front();
        }
        const int timerId = item.job.timerId;
        // A failed close falls back to forgetting the account's state; errors from either are
        // swallowed, since a close has no result to carry them.
        if (item.closeOnly) {
            try {
                operations->closeConnection(timerId);
            } catch (...) {
                try {
                    operations->dropAccount(timerId);
                } catch (...) {
                }
            }
            continue;
        }
        // The job gets the bridge's own flag, so a long job can notice stop(), and the pointer
        // stays valid while the thread holds Shared.
        item.job.env.stop = &stop;
        WorkerResult result;
        try {
            result = operations->run(item.job);
        } catch (const std::exception& e) {
            result = WorkerResult{};
            result.exception = true;
            result.exceptionText = e.what();
        } catch (...) {
            result = WorkerResult{};
            result.exception = true;
        }
        if (result.exception) {
            // Whatever the connection was in, it cannot be trusted any more.
            try {
                operations->dropAccount(timerId);
            } catch (...) {
            }
        }
        // Set after run() so that even a result replaced by the exception default still names its
        // account and operation.
        result.timerId = timerId;
        result.operation = item.job.operation;
        // Asked to stop while the job ran: its result goes nowhere.
        if (stop.load())
            break;
        post(std::move(result));
    }
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_all();
}

WorkerBridge::WorkerBridge(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->receiver = gui::detail::guardFor(this);
}

WorkerBridge::~WorkerBridge() {
    stop();
}

const std::atomic<bool>* WorkerBridge::stopFlag() const {
    return &shared_->stop;
}

bool WorkerBridge::start(std::unique_ptr<WorkerOperations> operations) {
    // A second start() while a thread exists is refused.
    if (shared_->thread.joinable())
        return false;
    shared_->operations = std::move(operations);
    try {
        // The thread owns its own copy of the shared_ptr, which keeps Shared alive after a detach.
        auto shared = shared_;
        shared_->thread = std::thread([shared] { shared->loop(); });
        shared_->started = true;
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool WorkerBridge::running() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->started && !shared_->done;
}

void WorkerBridge::submit(WorkerJob job) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.push_back({false, std::move(job)});
    shared_->wake.notify_one();
}

void WorkerBridge::closeConnection(int timerId) {
    WorkerJob job;
    job.timerId = timerId;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.push_back({true, std::move(job)});
    shared_->wake.notify_one();
}

bool WorkerBridge::stop(std::chrono::milliseconds wait) {
    // Never started, or already joined or detached: there is nothing to wait for.
    if (!shared_->thread.joinable())
        return true;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->stop.store(true);
    // Drops the queued jobs; a job already running still finishes, or sees the flag, before the
    // loop checks stop again.
    shared_->queue.clear();
    shared_->wake.notify_all();
    // Waits on done rather than joining at once, so the wait can time out (5 seconds with
    // kStopWait).
    bool ended = shared_->ended.wait_for(lock, wait, [this] { return shared_->done; });
    lock.unlock();
    if (ended) {
        shared_->thread.join();
        return true;
    }
    // Stuck in a job that does not see the flag: leave it; it holds its own
    // reference to what it uses.
    shared_->thread.detach();
    return false;
}

}  // namespace viv::murex
