#pragma once
// Hands written file data to the disk from a second thread. Starting the
// writeback of a range makes the kernel prepare and queue its blocks in the
// calling thread and wait while the disk's queue is full; done here, that
// work overlaps the copying of the next mails instead of stalling it, and
// the sync at the end finds most of the data already on its way.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace viv::store {

class WritebackThread {
  public:
    // `fd` must stay open until finish() (or the destructor) has returned.
    explicit WritebackThread(int fd);
    ~WritebackThread();
    WritebackThread(const WritebackThread&) = delete;
    WritebackThread& operator=(const WritebackThread&) = delete;

    // Asks for the file's bytes before `end` to be written out; returns at
    // once. Only a head start: nothing is durable before an fsync.
    void writeUpTo(int64_t end);
    // Ends the thread; a range still waiting is left to the caller's sync.
    void finish();

  private:
    void run();

    int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int64_t asked_ = 0;  // guarded by mutex_
    bool stop_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace viv::store
