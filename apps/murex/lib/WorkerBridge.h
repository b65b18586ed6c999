#pragma once
// The one worker thread of the tray program. The user-interface thread hands
// it jobs (values, see WorkerJob.h); it runs them one at a time and posts each
// result back as a queued call carrying the account's timer id and the
// outcome, never a pointer into the user interface. It never touches a
// widget, a timer or the account list. An exception that escapes a job is
// caught here and reported in the result.
#include <QObject>
#include <atomic>
#include <chrono>
#include <memory>

#include "murex/lib/WorkerJob.h"
#include "murex/lib/WorkerOperations.h"

namespace viv::murex {

class WorkerBridge : public QObject {
    Q_OBJECT
  public:
    // How long shut-down waits for the worker.
    static constexpr std::chrono::milliseconds kStopWait{5000};

    explicit WorkerBridge(QObject* parent = nullptr);
    // Stops the worker (waiting at most kStopWait) when stop() was not called.
    ~WorkerBridge() override;

    // The flag shut-down sets; give it to everything the worker runs that can
    // wait (the check environment, the webmail engine) before start().
    const std::atomic<bool>* stopFlag() const;

    // Starts the thread with the operations it runs. False when the thread
    // could not be created.
    bool start(std::unique_ptr<WorkerOperations> operations);
    bool running() const;

    // Queues a job; its result comes back through finished().
    void submit(WorkerJob job);
    // Queues the closing of an account's idle connection (no result).
    void closeConnection(int timerId);

    // Shut-down: sets the stop flag, wakes the worker and waits up to `wait`
    // for it to end. True when it ended; false when it is still stuck in a
    // job (it is then left running: the caller ends the process).
    bool stop(std::chrono::milliseconds wait = kStopWait);

  signals:
    // On the user-interface thread.
    void finished(const viv::murex::WorkerResult& result);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace viv::murex
