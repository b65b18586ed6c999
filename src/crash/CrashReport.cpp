/*
 * Writes a plain-text crash report when a fatal signal arrives or std::terminate runs.
 * installCrashReport fills g_setup with every text and number the report needs, gives the calling
 * thread an alternate signal stack, registers onSignal for six signals and onTerminate, and arms
 * the report last. On a fault, claimReport lets one thread through. That thread captures registers
 * into a Fault, and writeReport loads g_map from the process's mappings, then emits the header,
 * system, register, stack and module sections in that order through a SignalSafeWriter. Afterwards
 * the signal is raised again under its default action, or abort() ends the process.
 */
#include "crash/CrashReport.h"

#include <elf.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "crash/FaultName.h"
#include "crash/MemoryMap.h"
#include "crash/SafeMemory.h"
#include "crash/SignalSafeWriter.h"
#include "platform/Files.h"
#include "platform/ProgramFolder.h"

namespace viv::crash {

namespace {

// Everything the handler reads, filled in at install.
struct Setup {
    // Fixed-size arrays let the handler read text without allocating; each is filled through
    // copyText, which truncates and terminates.
    char reportPath[4096];
    char reportName[256];
    char programName[256];
    char exePath[4096];
    char userName[256];
    char osName[256];
    char osVersion[256];
    // Seconds east of UTC, taken once at install, so a later daylight-saving change does not show
    // in the report's times.
    long tzOffset;
    long processors;
    long pageSize;
};

// What the handler knows about the fault.
struct Fault {
    uint32_t code = 0;
    // Set only for access violations; then accessAddress holds the faulting address and write
    // tells a write from a read.
    bool accessKnown = false;
    bool write = false;
    uintptr_t accessAddress = 0;
    // Registers stay zero where fillRegisters has nothing to copy, as on architectures other than
    // x86-64.
    uint64_t rip = 0, rsp = 0, rbp = 0, rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, eflags = 0;
    uint16_t cs = 0, ss = 0;
};

// Each of these reaches onSignal and is also blocked while onSignal runs.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
// 3072 four-byte words, so at most 12288 bytes are dumped upward from rsp.
constexpr size_t kStackDumpBytes = 3072 * 4;
// Caps the frame-pointer walk, which also ends a chain that never fails its checks.
constexpr int kMaxFrames = 64;
// 2^47 bytes, printed as 134217728 MBytes of user address space; the free figure subtracts the
// process's size from it.
constexpr uint64_t kUserAddressSpace = 1ULL << 47;

Setup g_setup;
// False until installCrashReport has filled g_setup; claimReport flips it back to false, so only
// one thread becomes the reporter.
std::atomic<bool> g_armed{false};
// Set once the report file is closed; other faulting threads poll it.
std::atomic<bool> g_done{false};
// Kernel thread id of the reporting thread, telling a fault inside the writer apart from a fault
// on another thread.
std::atomic<long> g_reporter{0};
// Global, so its fixed buffers do not sit on the small alternate signal stack.
MemoryMap g_map;

// Copies at most cap - 1 bytes and then terminates, so cap must be at least 1; a 300-character
// name into 256 bytes keeps 255.
void copyText(char* out, size_t cap, std::string_view s) {
    size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

long threadId() {
    return static_cast<long>(::syscall(SYS_gettid));
}

// Text after the last '/', or the whole path when there is none; "/usr/bin/" gives an empty name.
const char* baseNameOf(const char* path) {
    const char* b = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/')
            b = p + 1;
    return b;
}

// Division rounding toward minus infinity: floorDiv(-1, 86400) is -1 where a / b gives 0, so a
// time before 1970 falls on the previous day with a positive remainder of seconds.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// "%d/%d/%d %02d:%02d:%02d" of month/day/year in local time, even seconds.
void writeLocalTime(SignalSafeWriter& w, int64_t unixSeconds) {
    // Local seconds are split into whole days since 1970 and the seconds into that day.
    int64_t local = unixSeconds + g_setup.tzOffset;
    int64_t days = floorDiv(local, 86400);
    int64_t secs = local - days * 86400;
    // Shifts the day count so each year starts on 1 March and the leap day comes last; 146097 days
    // make one 400-year Gregorian cycle, and era counts those cycles.
    int64_t z = days + 719468;
    int64_t era = floorDiv(z, 146097);
    int64_t doe = z - era * 146097;
    // Year inside the cycle, with the 365-day division corrected for leap days every 4 years, not
    // every 100, but every 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March (0) to February (11); the 153-days-per-five-months pattern gives
    // each month's start.
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February are the last months of the March-based year, so they belong to the next
    // calendar year.
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    w.dec(month).ch('/').dec(day).ch('/').dec(year).ch(' ');
    // The seconds are rounded down to even, so 37 shows as 36.
    w.dec(secs / 3600, 2).ch(':').dec((secs / 60) % 60, 2).ch(':').dec((secs % 60) & ~int64_t{1}, 2);
}

// The 1-based loadable segment of the module's image that holds address, and
// the offset into it (the image's program headers are read safely).
bool findSegment(const ModuleSpan& m, uintptr_t address, unsigned& number, uintptr_t& offset) {
    Elf64_Ehdr eh;
    // The ELF header is read through SafeMemory, so an unmapped or non-ELF base gives false
    // instead of a second fault.
    if (!SafeMemory::read(&eh, m.base, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
        return false;
    // An unexpected entry size, no entries, or more than 128 of them gives false.
    if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 || eh.e_phnum > 128)
        return false;
    uintptr_t bias = 0;
    bool first = true;
    unsigned loadIndex = 0;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        if (!SafeMemory::read(&ph, m.base + eh.e_phoff + i * sizeof ph, sizeof ph))
            return false;
        if (ph.p_type != PT_LOAD)
            continue;
        ++loadIndex;
        if (first) {
            // The load bias is the module base less the first PT_LOAD's page-aligned virtual
            // address; each segment's start is that bias plus its p_vaddr.
            bias = m.base - (ph.p_vaddr & ~static_cast<uint64_t>(g_setup.pageSize - 1));
            first = false;
        }
        uintptr_t start = bias + ph.p_vaddr;
        // The larger of memory size and file size, so a zero-filled tail counts as part of the
        // segment.
        uint64_t size = ph.p_memsz > ph.p_filesz ? ph.p_memsz : ph.p_filesz;
        // Comparing address - start against size avoids overflowing start + size; loadIndex counts
        // only PT_LOAD entries, from 1.
        if (address >= start && address - start < size) {
            number = loadIndex;
            offset = address - start;
            return true;
        }
    }
    return false;
}

// "%08X %04X:%08X %s" location of address: section, offset and module path.
void writeLocation(SignalSafeWriter& w, uintptr_t address) {
    const ModuleSpan* m = g_map.moduleAt(address);
    unsigned number = 0;
    uintptr_t offset = 0;
    // An unknown module and an address outside every segment both print 0000:00000000.
    if (m == nullptr || !findSegment(*m, address, number, offset)) {
        number = 0;
        offset = 0;
    }
    // The path is printed only when a segment matched.
    w.hex(number, 4, true).ch(':').hex(offset, 8, true).ch(' ').text(m && number ? m->path : "");
}

void writeHeader(SignalSafeWriter& w, const Fault& f) {
    // Module lookup relies on g_map, which writeReport loads before this call.
    const ModuleSpan* m = g_map.moduleAt(f.rip);
    w.piece().text(g_setup.programName).text(" caused ").text(exceptionName(f.code)).text(" (0x");
    w.hex(f.code, 8).text(") \r\n\r\nin module ").text(m ? baseNameOf(m->path) : "Unknown").text(" at ");
    w.hex(f.cs, 4).ch(':').hex(f.rip, 8).text(".\r\n\r\n");

    w.piece().text("Fault Address:\r\n").hex(f.rip, 8, true).ch(' ');
    writeLocation(w, f.rip);
    w.text("\r\n\r\nCall Stack:\r\n");
    // Walks the frame-pointer chain: at each rbp the saved caller rbp sits at [0] and the return
    // address at [1]. The first line prints even when rbp is bad.
    uintptr_t pc = f.rip;
    uintptr_t fp = f.rbp;
    for (int i = 0; i < kMaxFrames; ++i) {
        w.piece().hex(pc, 8, true).ch(' ').hex(fp, 8, true).ch(' ');
        writeLocation(w, pc);
        w.text("\r\n");
        uintptr_t frame[2];
        // An unreadable frame ends the walk.
        if (!SafeMemory::read(frame, fp, sizeof frame))
            break;
        uintptr_t next = frame[0];
        // The next frame must be 8-byte aligned and strictly higher, since the stack grows down;
        // this also keeps a corrupt chain from looping.
        if ((next & 7) != 0 || next <= fp)
            break;
        pc = frame[1];
        fp = next;
    }
    w.text("\r\n\r\n");
}

uint64_t megabytes(uint64_t bytes) {
    // Rounds up to whole megabytes: 1 byte gives 1, 1048577 bytes give 2, and zero gives 0.
    return (bytes + 0xFFFFF) >> 20;
}

// Size of the process's address space from /proc/self/statm (pages).
uint64_t virtualSize() {
    int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buf[64];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    uint64_t pages = 0;
    // Parses the first field of statm up to its first non-digit; a failed open or read gives 0.
    for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) pages = pages * 10 + (buf[i] - '0');
    return pages * static_cast<uint64_t>(g_setup.pageSize);
}

void writeSystem(SignalSafeWriter& w, const Fault& f) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    w.piece().text("Error occurred at ");
    writeLocalTime(w, now.tv_sec);
    w.text(".\r\n");
    w.piece().text(g_setup.exePath).text(", run by ").text(g_setup.userName).text(".\r\n");
    w.piece()
        .text("Operating system:  ")
        .text(g_setup.osName)
        .text(" (")
        .text(g_setup.osVersion)
        .text(").\r\n");
#if defined(__x86_64__)
    const int processorType = 8664;
#else
    const int processorType = 0;
#endif
    w.piece().dec(g_setup.processors).text(" processor(s), type ").dec(processorType).text(".\r\n");
    struct sysinfo si {};
    ::sysinfo(&si);
    // mem_unit scales sysinfo's counts; a zero unit is read as 1.
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    uint64_t total = si.totalram * unit, freeRam = si.freeram * unit;
    // Whole percent in use: 8 GiB total with 2 GiB free gives 75; a zero total gives 0.
    uint64_t used = total > 0 ? (total - freeRam) * 100 / total : 0;
    w.piece().dec(static_cast<int64_t>(used)).text("% memory in use.\r\n");
    uint64_t vsize = virtualSize();
    // The free address space is 2^47 less the process's size, floored at zero.
    struct {
        uint64_t bytes;
        const char* label;
    } lines[] = {
        {total, " MBytes physical memory.\r\n"},
        {freeRam, " MBytes physical memory free.\r\n"},
        {si.totalswap * unit, " MBytes paging file.\r\n"},
        {si.freeswap * unit, " MBytes paging file free.\r\n"},
        {kUserAddressSpace, " MBytes user address space.\r\n"},
        {vsize < kUserAddressSpace ? kUserAddressSpace - vsize : 0, " MBytes user address space free.\r\n"},
    };
    for (const auto& l : lines) w.piece().dec(static_cast<int64_t>(megabytes(l.bytes))).text(l.label);
    // Only onSignal sets accessKnown, for access violations, so terminate reports leave this line
    // out.
    if (f.accessKnown) {
        w.piece().text(f.write ? "Write to" : "Read from").text(" location ").hex(f.accessAddress, 8);
        w.text(" caused an access violation.\r\n");
    }
}

void writeRegisters(SignalSafeWriter& w, const Fault& f) {
    w.piece().text("\r\n").text("Context:\r\n");
    w.piece()
        .text("RDI:    0x")
        .hex(f.rdi, 16)
        .text("  RSI: 0x")
        .hex(f.rsi, 16)
        .text("  RAX:   0x")
        .hex(f.rax, 16);
    w.text("\r\n");
    w.piece()
        .text("RBX:    0x")
        .hex(f.rbx, 16)
        .text("  RCX: 0x")
        .hex(f.rcx, 16)
        .text("  RDX:   0x")
        .hex(f.rdx, 16);
    w.text("\r\n");
    w.piece()
        .text("RIP:    0x")
        .hex(f.rip, 16)
        .text("  RBP: 0x")
        .hex(f.rbp, 16)
        .text("  SegCs: 0x")
        .hex(f.cs, 8);
    w.text("\r\n");
    // cs and ss are printed with 8 digits, the 64-bit registers with 16.
    w.piece().text("EFlags: 0x").hex(f.eflags, 16).text("  RSP: 0x").hex(f.rsp, 16).text("  SegSs: 0x");
    w.hex(f.ss, 8).text("\r\n");

    w.piece().text("\r\nBytes at CS:EIP:\r\n");
    for (int i = 0; i < 16; ++i) {
        uint8_t b;
        if (SafeMemory::read(&b, f.rip + i, 1))
            w.hex(b, 2).ch(' ');
        else
            w.text("?? ");
    }
}

void writeStack(SignalSafeWriter& w, const Fault& f) {
    w.piece().text("\r\n\r\nStack:\r\n");
    // Dumps upward from rsp for at most kStackDumpBytes; a nonzero probeMappingEnd below that cuts
    // the dump there.
    uintptr_t from = f.rsp;
    uintptr_t to = from + kStackDumpBytes;
    uintptr_t top = g_map.probeMappingEnd();
    if (top != 0 && top < to)
        to = top;
    // Lines cover 16 bytes each; a tail of fewer than 4 bytes is left out.
    for (uintptr_t line = from; line + 4 <= to; line += 16) {
        // words is the smaller of remaining / 4 and 4: with 8 bytes left the line shows 2 words,
        // and nine blanks pad each missing one.
        size_t words = (to - line) / 4 < 4 ? (to - line) / 4 : 4;
        uint8_t bytes[16];
        // One failed read ends the dump with a note instead of the line.
        if (!SafeMemory::read(bytes, line, words * 4)) {
            w.piece().text("Exception encountered during stack dump.\r\n");
            break;
        }
        w.piece().text("0x").hex(line, 8).text(": ");
        for (size_t i = 0; i < 4; ++i) {
            if (i < words) {
                // Each word is built little-endian from single bytes, so its value does not depend
                // on alignment.
                uint32_t v = static_cast<uint32_t>(bytes[4 * i]) |
                             (static_cast<uint32_t>(bytes[4 * i + 1]) << 8) |
                             (static_cast<uint32_t>(bytes[4 * i + 2]) << 16) |
                             (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
                w.hex(v, 8).ch(' ');
            } else {
                w.text("         ");
            }
        }
        // Control bytes and 127 show as '.'; bytes above 127 are written unchanged.
        for (size_t i = 0; i < words * 4; ++i)
            w.ch(bytes[i] < 32 || bytes[i] == 127 ? '.' : static_cast<char>(bytes[i]));
        w.text("\r\n");
    }
    w.text("\r\n");
}

// Up to four numbers after ".so." in a shared object's name ("libssl.so.3" gives 3.0.0.0).
void writeNameVersion(SignalSafeWriter& w, const char* path) {
    const char* name = baseNameOf(path);
    int64_t parts[4] = {0, 0, 0, 0};
    const char* so = nullptr;
    for (const char* p = name; p[0] && p[1] && p[2] && p[3]; ++p)
        if (p[0] == '.' && p[1] == 's' && p[2] == 'o' && p[3] == '.')
            so = p + 4;
    // Each part is one digit run ended by '.'; any other character ends parsing. A part stops
    // growing once it reaches 100000000.
    for (int i = 0; so && i < 4 && *so >= '0' && *so <= '9'; ++i) {
        while (*so >= '0' && *so <= '9') {
            if (parts[i] < 100000000)
                parts[i] = parts[i] * 10 + (*so - '0');
            ++so;
        }
        if (*so == '.')
            ++so;
    }
    w.dec(parts[0]).ch('.').dec(parts[1]).ch('.').dec(parts[2]).ch('.').dec(parts[3]);
}

void writeModules(SignalSafeWriter& w) {
    int number = 0;
    // Only mappings whose base holds an ELF header are listed, and the module number counts only
    // those.
    for (size_t i = 0; i < g_map.moduleCount(); ++i) {
        const ModuleSpan& m = g_map.module(i);
        Elf64_Ehdr eh;
        if (!SafeMemory::read(&eh, m.base, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
            continue;
        ++number;
        w.piece().text("Module ").dec(number).text("\r\n");
        w.piece().text(m.path).text("\r\n");
        w.piece()
            .text("Image Base: 0x")
            .hex(m.base, 8)
            .text("  Image Size: 0x")
            .hex(m.end - m.base, 8)
            .text("\r\n");
        // Checksum and time stamp are always zero, and Company, Product and FileDesc stay empty;
        // both version lines repeat the number taken from the name.
        w.piece().text("Checksum:   0x").hex(0, 8).text("  Time Stamp: 0x").hex(0, 8).text("\r\n");
        struct stat st {};
        // A failed stat prints size 0 and no file time.
        bool known = ::stat(m.path, &st) == 0;
        w.piece().text("File Size:  ").decLeft(known ? st.st_size : 0, 10).text("  File Time:  ");
        if (known)
            writeLocalTime(w, st.st_mtime);
        w.text("\r\n");
        w.piece().text("Version Information:\r\n");
        w.piece().text("   Company:    \r\n");
        w.piece().text("   Product:    \r\n");
        w.piece().text("   FileDesc:   \r\n");
        w.piece().text("   FileVer:    ");
        writeNameVersion(w, m.path);
        w.text("\r\n");
        w.piece().text("   ProdVer:    ");
        writeNameVersion(w, m.path);
        w.text("\r\n");
        w.piece().text("\r\n");
    }
}

// Writes straight to descriptor 2, retrying after EINTR and partial writes, and gives up on an
// error or a zero-byte write.
void writeStderr(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    while (n > 0) {
        ssize_t r = ::write(2, s, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return;
        s += r;
        n -= static_cast<size_t>(r);
    }
}

// Opens the report: created 0600, never through a symbolic link, and never
// into a file that has other names.
int openReport() {
    int fd = ::open(g_setup.reportPath, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The checks run before ftruncate, so an existing file that fails them keeps its content;
    // fchmod sets 0600 on a file that already existed with other bits.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || ::ftruncate(fd, 0) != 0 ||
        ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void writeReport(const Fault& f) {
    int fd = openReport();
    if (fd < 0) {
        writeStderr("Error creating exception report\r\n");
        return;
    }
    // The writer is built with placement new in static storage, so no heap allocation happens
    // inside the handler; it is flushed but never destroyed.
    static SignalSafeWriter* writer;
    alignas(SignalSafeWriter) static char storage[sizeof(SignalSafeWriter)];
    writer = new (storage) SignalSafeWriter(fd);
    SignalSafeWriter& w = *writer;
    // rsp is the probe, and the map must be loaded before any section, since header, stack and
    // module sections all query it.
    g_map.load(f.rsp);
    writeHeader(w, f);
    writeSystem(w, f);
    writeRegisters(w, f);
    writeStack(w, f);
    writeModules(w);
    w.piece().text("\r\n===== [end of ").text(g_setup.reportName).text("] =====\r\n");
    // fsync after the flush pushes the report to disk before the process ends.
    w.flush();
    ::fsync(fd);
    ::close(fd);
}

// Copies registers from a signal context or a getcontext context; on other architectures f keeps
// its zeros.
void fillRegisters(Fault& f, const ucontext_t* uc) {
#if defined(__x86_64__)
    const greg_t* g = uc->uc_mcontext.gregs;
    f.rip = static_cast<uint64_t>(g[REG_RIP]);
    f.rsp = static_cast<uint64_t>(g[REG_RSP]);
    f.rbp = static_cast<uint64_t>(g[REG_RBP]);
    f.rax = static_cast<uint64_t>(g[REG_RAX]);
    f.rbx = static_cast<uint64_t>(g[REG_RBX]);
    f.rcx = static_cast<uint64_t>(g[REG_RCX]);
    f.rdx = static_cast<uint64_t>(g[REG_RDX]);
    f.rsi = static_cast<uint64_t>(g[REG_RSI]);
    f.rdi = static_cast<uint64_t>(g[REG_RDI]);
    f.eflags = static_cast<uint64_t>(g[REG_EFL]);
    // cs comes from the low 16 bits of the packed segment word and ss from its top 16 bits.
    uint64_t segs = static_cast<uint64_t>(g[REG_CSGSFS]);
    f.cs = static_cast<uint16_t>(segs & 0xFFFF);
    f.ss = static_cast<uint16_t>((segs >> 48) & 0xFFFF);
#else
    (void)f;
    (void)uc;
#endif
}

// The handler runs with sig blocked, so the raised signal stays pending until the handler returns
// and is then handled by the default action.
void restoreDefaultAndRaise(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    ::raise(sig);
}

// Only the first fault writes a report. A second thread that faults while the
// report is being written waits for it (the first thread then ends the
// process); a fault inside the writer itself gives up at once.
bool claimReport() {
    long me = threadId();
    bool expected = true;
    // While armed, exactly one compare-exchange succeeds.
    if (g_armed.compare_exchange_strong(expected, false)) {
        g_reporter = me;
        return true;
    }
    // Any other thread waits at most 200 × 50 ms, 10 s, for g_done; the reporting thread faulting
    // again returns at once.
    if (g_reporter.load() != me) {
        for (int i = 0; i < 200 && !g_done.load(); ++i) {
            timespec pause{0, 50'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    return false;
}

void onSignal(int sig, siginfo_t* info, void* context) {
    // errno is kept across the report, which calls functions that may change it.
    int savedErrno = errno;
    if (claimReport()) {
        Fault f;
        fillRegisters(f, static_cast<const ucontext_t*>(context));
        uintptr_t addr = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
        // A SIGSEGV at an unreadable address within 64 KiB of rsp, on either side, counts as a
        // stack overflow.
        bool nearSp = false;
        if (sig == SIGSEGV) {
            uintptr_t sp = f.rsp;
            uintptr_t distance = addr > sp ? addr - sp : sp - addr;
            nearSp = distance < 65536 && !SafeMemory::readable(addr, 1);
        }
        f.code = exceptionCodeForSignal(sig, info ? info->si_code : 0, nearSp);
        if (f.code == kAccessViolation) {
            f.accessKnown = true;
            f.accessAddress = addr;
#if defined(__x86_64__)
            // Bit value 2 of the hardware error code marks the access as a write.
            f.write = (static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#endif
        }
        writeReport(f);
        g_done = true;
    }
    errno = savedErrno;
    // Threads that did not claim the report also get here, so every caught signal ends in its
    // default action.
    restoreDefaultAndRaise(sig);
}

[[noreturn]] void onTerminate() {
    if (claimReport()) {
        Fault f;
        // An active exception gives the C++ exception code; otherwise the abort code is used.
        f.code = std::current_exception() ? kCppException : kAbortCode;
        ucontext_t uc;
        // getcontext records the registers in this handler, not those where the exception was
        // thrown.
        if (::getcontext(&uc) == 0)
            fillRegisters(f, &uc);
#if defined(__x86_64__)
        // getcontext() does not save the segment registers.
        uint16_t cs = 0, ss = 0;
        asm volatile("mov %%cs, %0" : "=r"(cs));
        asm volatile("mov %%ss, %0" : "=r"(ss));
        f.cs = cs;
        f.ss = ss;
#endif
        writeReport(f);
        g_done = true;
    }
    // SIGABRT goes back to its default so that abort() does not enter onSignal again.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGABRT, &sa, nullptr);
    std::abort();
}

std::string exePath() {
    char buf[4096];
    // readlink does not terminate the text, so one byte is kept free for the terminator; a failure
    // gives "Unknown".
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "Unknown";
    buf[n] = '\0';
    return buf;
}

std::string userName() {
    char buf[4096];
    passwd pw{};
    passwd* found = nullptr;
    // The effective user's passwd name comes first, then a nonempty $USER, then "Unknown".
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    const char* env = std::getenv("USER");
    return env && *env ? env : "Unknown";
}

}  // namespace

bool prepareThreadForCrashReport() {
    // At least 128 KiB, or four times the system's minimum signal stack size when that is larger.
    size_t size = 128 * 1024;
    long minimum = ::sysconf(_SC_SIGSTKSZ);
    if (minimum > 0 && static_cast<size_t>(minimum) * 4 > size)
        size = static_cast<size_t>(minimum) * 4;
    void* mem = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        return false;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = size;
    // On success the mapping stays in place as this thread's signal stack; it is unmapped only
    // when sigaltstack fails.
    if (::sigaltstack(&ss, nullptr) != 0) {
        ::munmap(mem, size);
        return false;
    }
    return true;
}

bool installCrashReport(std::string_view reportFileName, std::string_view folder) {
    std::string exe = exePath();
    copyText(g_setup.exePath, sizeof g_setup.exePath, exe);
    std::string program = baseName(exe);
    // Strips the last extension unless the dot comes first: "app.bin" gives "app", while ".app" is
    // kept whole.
    size_t dot = program.rfind('.');
    if (dot != std::string::npos && dot > 0)
        program.resize(dot);
    copyText(g_setup.programName, sizeof g_setup.programName, program);
    copyText(g_setup.reportName, sizeof g_setup.reportName, reportFileName);
    copyText(g_setup.reportPath, sizeof g_setup.reportPath, joinPath(folder, reportFileName));
    copyText(g_setup.userName, sizeof g_setup.userName, userName());
    utsname u{};
    if (::uname(&u) == 0) {
        copyText(g_setup.osName, sizeof g_setup.osName, u.sysname);
        copyText(g_setup.osVersion, sizeof g_setup.osVersion, u.release);
    } else {
        copyText(g_setup.osName, sizeof g_setup.osName, "unknown system");
        copyText(g_setup.osVersion, sizeof g_setup.osVersion, "");
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    g_setup.tzOffset = tm.tm_gmtoff;
    g_setup.processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    // A non-positive page size falls back to 4096; findSegment and virtualSize rely on it.
    g_setup.pageSize = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    SafeMemory::init();
    bool ok = prepareThreadForCrashReport();

    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    // All six signals are masked while the handler runs, so another of them on the same thread
    // waits.
    for (int s : kSignals) sigaddset(&sa.sa_mask, s);
    // ok comes last in the condition, so every sigaction is tried even after one fails.
    for (int s : kSignals) ok = ::sigaction(s, &sa, nullptr) == 0 && ok;
    std::set_terminate(onTerminate);
    g_done = false;
    // Armed last, so claimReport admits a reporter only once g_setup and the handlers are
    // complete.
    g_armed = true;
    return ok;
}

bool installCrashReport(std::string_view reportFileName) {
    // The report goes to the folder programFolder() returns.
    return installCrashReport(reportFileName, programFolder());
}

}  // namespace viv::crash
