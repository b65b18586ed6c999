/*
 * Copies memory that may be unmapped without faulting by letting the kernel do the copy. init
 * picks one of two ways: process_vm_readv on this process, if a test copy of a static string
 * succeeds, or else a non-blocking pipe. read uses the chosen way, and readable reads into a stack
 * buffer that is then thrown away.
 */
#include "crash/SafeMemory.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace viv::crash {

namespace {

enum Method : int { kNone, kVmRead, kPipe };
// Stays kNone until init succeeds, and until then read fails for every address.
std::atomic<int> g_method{kNone};
int g_pipe[2] = {-1, -1};

bool vmRead(void* out, uintptr_t address, size_t n) {
    iovec local{out, n};
    iovec remote{reinterpret_cast<void*>(address), n};
    ssize_t r = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    // A partial copy, such as a range running into an unmapped page, counts as a failure.
    return r == static_cast<ssize_t>(n);
}

// At most one pipe-buffer page at a time, so the write never blocks and the
// pipe is empty again after each read.
bool pipeRead(void* out, uintptr_t address, size_t n) {
    auto* dst = static_cast<char*>(out);
    while (n > 0) {
        size_t chunk = n < 4096 ? n : 4096;
        ssize_t w;
        do {
            w = ::write(g_pipe[1], reinterpret_cast<const void*>(address), chunk);
        } while (w < 0 && errno == EINTR);
        if (w <= 0)
            return false;
        size_t got = 0;
        while (got < static_cast<size_t>(w)) {
            ssize_t r = ::read(g_pipe[0], dst + got, static_cast<size_t>(w) - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            got += static_cast<size_t>(r);
        }
        // This is checked only after the pipe has been drained, so a short write fails but still
        // leaves the pipe empty for the next call.
        if (static_cast<size_t>(w) != chunk)
            return false;
        dst += chunk;
        address += chunk;
        n -= chunk;
    }
    return true;
}

}  // namespace

bool SafeMemory::init(bool pipeOnly) {
    if (g_method.load() != kNone && !pipeOnly)
        return true;
    static const char probe[8] = "probe";
    char copy[8] = {};
    // The direct way is chosen only when the test copy succeeds and its first byte matches.
    if (!pipeOnly && vmRead(copy, reinterpret_cast<uintptr_t>(probe), sizeof probe) && copy[0] == 'p') {
        g_method = kVmRead;
        return true;
    }
    // The pipe is made once and reused by later calls; because it is non-blocking, a write that
    // does not fit fails instead of hanging.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_method = kPipe;
    return true;
}

bool SafeMemory::read(void* out, uintptr_t address, size_t n) {
    if (n == 0)
        return true;
    // Wrap-around guard: address 0xFFFFFFFFFFFFFFF0 with n 0x20 would end below where it starts.
    if (address + n < address)
        return false;
    switch (g_method.load()) {
        case kVmRead:
            return vmRead(out, address, n);
        case kPipe:
            return pipeRead(out, address, n);
        default:
            return false;
    }
}

bool SafeMemory::readable(uintptr_t address, size_t n) {
    char tmp[256];
    while (n > 0) {
        size_t chunk = n < sizeof tmp ? n : sizeof tmp;
        if (!read(tmp, address, chunk))
            return false;
        address += chunk;
        n -= chunk;
    }
    return true;
}

}  // namespace viv::crash
