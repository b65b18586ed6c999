#pragma once
// A machine-wide named lock for one running instance (the named mutex of the
// programs), held for as long as the object lives.
#include <memory>
#include <string>

namespace viv {

class InstanceLock {
  public:
    // Takes the lock named `name` without waiting; nullptr when another
    // process holds it.
    static std::unique_ptr<InstanceLock> tryAcquire(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace viv
