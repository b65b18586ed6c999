// Installs the crash report and faults in the way argv[1] names:
// null-write, null-read, recursion, abort, throw, divide, illegal, trap,
// two-threads, thread-recursion. argv[2] is the folder for the report. With a third argument
// "as-nobody" a helper started as root first becomes an ordinary user, so that
// folder permissions apply to it.
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "crash/CrashReport.h"

namespace {

volatile int* volatile g_null = nullptr;
volatile int g_zero = 0;

__attribute__((noinline)) void writeNull() {
    *g_null = 42;
}

__attribute__((noinline)) int readNear() {
    return g_null[4];
}

#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int recurse(int depth) {
    volatile char pad[256];
    pad[0] = static_cast<char>(depth);
    return recurse(depth + 1) + pad[0];
}

[[noreturn]] __attribute__((noinline)) void throwUncaught() {
    throw std::runtime_error("nobody catches this");
}

// A worker thread with its own signal stack overflows its stack.
void threadRecursion() {
    std::thread t([] {
        viv::crash::prepareThreadForCrashReport();
        recurse(0);
    });
    t.join();
}

void twoThreads() {
    std::atomic<int> ready{0};
    auto fault = [&] {
        ++ready;
        while (ready.load() < 2) {
        }
        writeNull();
    };
    std::thread a(fault), b(fault);
    a.join();
    b.join();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    // The tests read the report, not a core file.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (argc > 3 && !std::strcmp(argv[3], "as-nobody") && geteuid() == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 4;
    }
    if (!viv::crash::installCrashReport("murex_errorlog.txt", argv[2]))
        return 3;
    const char* mode = argv[1];
    if (!std::strcmp(mode, "null-write"))
        writeNull();
    if (!std::strcmp(mode, "null-read"))
        return readNear();
    if (!std::strcmp(mode, "recursion"))
        return recurse(0);
    if (!std::strcmp(mode, "abort"))
        std::abort();
    if (!std::strcmp(mode, "throw"))
        throwUncaught();
    if (!std::strcmp(mode, "divide"))
        return 7 / g_zero;
    if (!std::strcmp(mode, "illegal"))
        __builtin_trap();
    if (!std::strcmp(mode, "trap"))
        std::raise(SIGTRAP);
    if (!std::strcmp(mode, "two-threads"))
        twoThreads();
    if (!std::strcmp(mode, "thread-recursion"))
        threadRecursion();
    return 0;
}
