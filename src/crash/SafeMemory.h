#pragma once
// Reading memory that may not be there, from inside a signal handler, without
// faulting: the kernel copies it (process_vm_readv on our own process) and
// reports EFAULT instead of raising a signal. Where that call is refused, a
// pipe made at set-up serves the same purpose: write() from the address into
// the pipe fails with EFAULT for memory that cannot be read.
#include <cstddef>
#include <cstdint>

namespace viv::crash {

class SafeMemory {
  public:
    // Prepares the probe (call once, outside any handler). False when neither
    // way works; reads then always fail. pipeOnly skips the direct copy (tests).
    static bool init(bool pipeOnly = false);
    // Copies n bytes from address into out; false when any of them cannot be
    // read (out is then unspecified).
    static bool read(void* out, uintptr_t address, size_t n);
    // True when the n bytes at address can be read.
    static bool readable(uintptr_t address, size_t n);
};

}  // namespace viv::crash
