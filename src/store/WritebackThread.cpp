#include "store/WritebackThread.h"

#include <fcntl.h>

#include <system_error>

namespace viv::store {

WritebackThread::WritebackThread(int fd) : fd_(fd) {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // Without a thread there is no head start; the final sync still
        // writes everything.
    }
}

WritebackThread::~WritebackThread() {
    finish();
}

void WritebackThread::writeUpTo(int64_t end) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (end <= asked_)
            return;
        asked_ = end;
    }
    wake_.notify_one();
}

void WritebackThread::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void WritebackThread::run() {
    int64_t started = 0;
    for (;;) {
        int64_t end = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || asked_ > started; });
            if (stop_)
                return;
            end = asked_;
        }
        // Failure only loses the head start: the caller's sync reports errors.
        (void)::sync_file_range(fd_, started, end - started, SYNC_FILE_RANGE_WRITE);
        started = end;
    }
}

}  // namespace viv::store
