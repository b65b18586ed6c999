/*
 * Tests the parts of the crash report that run inside a signal handler, all in-process and without
 * faulting. SignalSafeWriter formats numbers and text into a fixed buffer and writes it out in
 * chunks. exceptionCodeForSignal and exceptionName turn a signal into a report name. SafeMemory
 * copies memory only when it is readable. MemoryMap parses lines in /proc/self/maps form and
 * groups them into modules.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "crash/FaultName.h"
#include "crash/MemoryMap.h"
#include "crash/SafeMemory.h"
#include "crash/SignalSafeWriter.h"
#include "testing/TempDir.h"

namespace viv::crash {
namespace {

// Runs `fill` on a writer over a temporary file and returns what reached it.
template <class F>
std::string writeToFile(F fill) {
    // Everything is flushed before the writer is deleted, so the file holds all buffered text when
    // it is read back.
    TempDir dir;
    int fd = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto* w = new SignalSafeWriter(fd);
    fill(*w);
    w->flush();
    delete w;
    ::close(fd);
    return dir.read("out");
}

TEST(SignalSafeWriter, FormatsLikeThePrintfForms) {
    std::string out = writeToFile([](SignalSafeWriter& w) {
        // hex(v, width, upper) pads with zeros to at least width digits and is lowercase unless
        // upper is true. A wider value is not cut: 0x123456789ABC with width 8 gives all 12
        // digits.
        w.hex(0, 8)
            .ch('|')
            .hex(0xC0000005u, 8)
            .ch('|')
            .hex(0x1A, 4, true)
            .ch('|')
            .hex(0x123456789ABCull, 8, true);
        w.ch('|').hex(UINT64_MAX, 16).ch('|').hex(0x33, 4).ch('|').hex(7, 2);
        // dec pads with zeros to the width and never cuts: 5 with width 2 gives "05", 1234 with
        // width 2 gives "1234". INT64_MIN prints in full.
        w.ch('|').dec(0).ch('|').dec(-42).ch('|').dec(INT64_MIN).ch('|').dec(5, 2).ch('|').dec(1234, 2);
        // decLeft pads on the right with spaces: 680328 in width 10 gives "680328" and four
        // spaces. A longer number is printed whole.
        w.ch('|').decLeft(680328, 10).ch('|').decLeft(12345678901LL, 10).ch('|');
    });
    EXPECT_EQ(
        out,
        "00000000|c0000005|001A|123456789ABC|ffffffffffffffff|0033|07|0|-42|-9223372036854775808|05|1234|"
        "680328    |12345678901|");
}

TEST(SignalSafeWriter, LongTextGoesOutInPartsWithoutLoss) {
    std::string piece(3000, 'x');
    std::string huge(20000, 'y');
    for (size_t i = 0; i < huge.size(); ++i) huge[i] = static_cast<char>('a' + i % 26);
    size_t maxPending = 0;
    std::string out = writeToFile([&](SignalSafeWriter& w) {
        for (int i = 0; i < 10; ++i) {
            // piece() marks a point where buffered text may be flushed. Recording pending() after
            // each step shows the buffer never grows past its size.
            w.piece().text(piece.c_str()).dec(i);
            maxPending = std::max(maxPending, w.pending());
        }
        w.piece().text(huge.c_str());  // longer than the whole buffer
        maxPending = std::max(maxPending, w.pending());
    });
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += piece + std::to_string(i);
    expected += huge;
    // The output must match byte for byte, including the 20000-character text that is larger than
    // the buffer.
    EXPECT_EQ(out, expected);
    EXPECT_LE(maxPending, SignalSafeWriter::kBufferSize);
}

// piece() flushes only when more than kFlushAt bytes are pending. Exactly kFlushAt bytes stay
// buffered, while kFlushAt + 1 bytes are all written at once.
TEST(SignalSafeWriter, PieceFlushesOnlyBeyondTheThreshold) {
    TempDir dir;
    int fd = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto* w = new SignalSafeWriter(fd);
    w->text(std::string(SignalSafeWriter::kFlushAt, 'a').c_str());
    w->piece();
    EXPECT_EQ(w->written(), 0u);
    w->ch('b').piece();
    EXPECT_EQ(w->written(), SignalSafeWriter::kFlushAt + 1);
    EXPECT_EQ(w->pending(), 0u);
    delete w;
    ::close(fd);
}

// A SIGSEGV with SEGV_MAPERR becomes a stack overflow only when nearSp is set. SIGABRT and
// unmapped signals such as SIGUSR1 get the unknown name.
TEST(FaultName, SignalsMapToTheTable) {
    struct Case {
        int signo, code;
        bool nearSp;
        const char* name;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, "an Access Violation"},
        {SIGSEGV, SEGV_MAPERR, true, "a Stack Overflow"},
        {SIGFPE, FPE_INTDIV, false, "an Integer Divide by Zero"},
        {SIGFPE, FPE_FLTDIV, false, "a Float Divide by Zero"},
        {SIGFPE, FPE_INTOVF, false, "an Integer Overflow"},
        {SIGILL, ILL_ILLOPN, false, "an Illegal Instruction"},
        {SIGILL, ILL_PRVOPC, false, "a Privileged Instruction"},
        {SIGTRAP, 0, false, "a Breakpoint"},
        {SIGBUS, BUS_ADRALN, false, "a Datatype Misalignment"},
        {SIGBUS, BUS_ADRERR, false, "an In Page Error"},
        {SIGABRT, 0, false, "an Unknown exception type"},
        {SIGUSR1, 0, false, "an Unknown exception type"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(exceptionName(exceptionCodeForSignal(c.signo, c.code, c.nearSp)), c.name) << c.signo;
    // exceptionName also accepts codes that come from no signal. A code outside its table gives
    // the unknown name.
    EXPECT_STREQ(exceptionName(0xE06D7363), "a Microsoft C++ Exception");
    EXPECT_STREQ(exceptionName(0xC0000142), "a DLL Initialization Failed");
    EXPECT_STREQ(exceptionName(0x12345678), "an Unknown exception type");
}

// Runs each SafeMemory test once after init(false) and once after init(true).
class SafeMemoryTest : public ::testing::TestWithParam<bool> {};

TEST_P(SafeMemoryTest, ReadsWhatIsThereAndRefusesWhatIsNot) {
    ASSERT_TRUE(SafeMemory::init(GetParam()));
    const char text[] = "readable bytes";
    char copy[sizeof text] = {};
    ASSERT_TRUE(SafeMemory::read(copy, reinterpret_cast<uintptr_t>(text), sizeof text));
    EXPECT_STREQ(copy, text);
    long page = ::sysconf(_SC_PAGESIZE);
    // Maps two pages and makes the second one inaccessible. The first page is fully readable, and
    // a read that crosses into the second must be refused without crashing.
    void* guarded = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(guarded, MAP_FAILED);
    auto base = reinterpret_cast<uintptr_t>(guarded);
    ASSERT_EQ(::mprotect(reinterpret_cast<void*>(base + page), page, PROT_NONE), 0);
    std::memset(guarded, 'z', page);
    std::string big(page, '\0');
    EXPECT_TRUE(SafeMemory::read(big.data(), base, page));
    EXPECT_EQ(big, std::string(page, 'z'));
    EXPECT_FALSE(SafeMemory::read(copy, base + page - 4, 8));  // runs into the protected page
    EXPECT_FALSE(SafeMemory::readable(base + page, 1));
    EXPECT_FALSE(SafeMemory::readable(0, 8));
    EXPECT_FALSE(SafeMemory::read(copy, UINTPTR_MAX - 2, 8));  // wraps around
    // Reading after a refusal still works (the probe is left clean).
    EXPECT_TRUE(SafeMemory::read(copy, reinterpret_cast<uintptr_t>(text), sizeof text));
    EXPECT_STREQ(copy, text);
    ::munmap(guarded, 2 * page);
}

INSTANTIATE_TEST_SUITE_P(DirectAndPipe, SafeMemoryTest, ::testing::Values(false, true));

// parseMapLine reads the start and end addresses, the file offset and an optional path; trailing
// spaces before the path are skipped. It rejects a line with end below start, bad hex, a cut-off
// line, an empty line, or a number wider than 64 bits.
TEST(MemoryMap, ParsesLinesAndRejectsMalformedOnes) {
    struct Case {
        const char* line;
        bool ok;
        uintptr_t start, end;
        uint64_t offset;
        const char* path;
    } cases[] = {
        {"55d0c0a00000-55d0c0a02000 r--p 00000000 fd:01 1234    /usr/bin/murex", true, 0x55d0c0a00000,
         0x55d0c0a02000, 0, "/usr/bin/murex"},
        {"7f0000001000-7f0000002000 r-xp 00001000 fd:01 99 /lib/libc.so.6", true, 0x7f0000001000,
         0x7f0000002000, 0x1000, "/lib/libc.so.6"},
        {"7ffd1000-7ffd2000 rw-p 00000000 00:00 0                          [stack]", true, 0x7ffd1000,
         0x7ffd2000, 0, "[stack]"},
        {"7f00-7f10 rw-p 00000000 00:00 0", true, 0x7f00, 0x7f10, 0, ""},
        {"7f10-7f00 rw-p 00000000 00:00 0", false, 0, 0, 0, ""},  // end before start
        {"zz-7f10 rw-p 0 00:00 0", false, 0, 0, 0, ""},
        {"7f00-", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
        {"11111111111111111111-2 r--p 0 0 0", false, 0, 0, 0, ""},  // overflows 64 bits
    };
    for (const Case& c : cases) {
        MapLine m;
        bool ok = parseMapLine(c.line, std::strlen(c.line), m);
        EXPECT_EQ(ok, c.ok) << c.line;
        // Field values are checked only when parsing both succeeded and was expected to succeed.
        if (!ok || !c.ok)
            continue;
        EXPECT_EQ(m.start, c.start) << c.line;
        EXPECT_EQ(m.end, c.end) << c.line;
        EXPECT_EQ(m.offset, c.offset) << c.line;
        EXPECT_EQ(std::string(m.path, m.pathLength), c.path) << c.line;
    }
}

// An image is a run of mappings of the same path that begins at file offset 0. libpartial starts
// at offset 0x2000, so it is not a module. The heap and stack are never modules. The
// 3000-character junk line and a last line without a newline must not stop parsing.
TEST(MemoryMap, GroupsTheMappingsOfEachImage) {
    TempDir dir;
    std::string longLine(3000, 'f');
    std::string maps =
        "1000-2000 r--p 00000000 fd:01 1 /opt/app/murex\n"
        "2000-5000 r-xp 00001000 fd:01 1 /opt/app/murex\n"
        "5000-6000 rw-p 00004000 fd:01 1 /opt/app/murex\n"
        "6000-8000 rw-p 00000000 00:00 0 [heap]\n" +
        longLine +
        "\n"
        "a000-b000 r--p 00002000 fd:01 2 /lib/libpartial.so.1\n"  // no mapping at offset 0: not an image
        "c000-d000 r--p 00000000 fd:01 3 /lib/libz.so.1.2.13\n"
        "d000-e000 r-xp 00001000 fd:01 3 /lib/libz.so.1.2.13\n"
        "f000-11000 rw-p 00000000 00:00 0 [stack]";  // last line without a newline
    std::string path = dir.write("maps", maps);
    // Static storage keeps the large map off the test's stack.
    static MemoryMap map;  // large: keep it off the test's stack
    // The first argument 0x2500 falls inside the r-xp mapping 2000-5000, and probeMappingEnd later
    // reports that mapping's end.
    ASSERT_TRUE(map.load(0x2500, path.c_str()));
    ASSERT_EQ(map.moduleCount(), 2u);
    EXPECT_STREQ(map.module(0).path, "/opt/app/murex");
    EXPECT_EQ(map.module(0).base, 0x1000u);
    // A module ends where its last contiguous mapping ends: 0x6000 for the three murex lines.
    EXPECT_EQ(map.module(0).end, 0x6000u);
    EXPECT_STREQ(map.module(1).path, "/lib/libz.so.1.2.13");
    EXPECT_EQ(map.module(1).end, 0xe000u);
    EXPECT_EQ(map.moduleAt(0x3000), &map.module(0));
    // 0x7000 lies in the heap, which is mapped but belongs to no module.
    EXPECT_EQ(map.moduleAt(0x7000), nullptr);
    EXPECT_EQ(map.probeMappingEnd(), 0x5000u);
    // mapped covers every parsed line and excludes each line's end: 0x7fff is inside the heap,
    // 0x8000 is not, and 0x10fff is in the stack on the last line.
    EXPECT_TRUE(map.mapped(0x7fff));
    EXPECT_FALSE(map.mapped(0x8000));
    EXPECT_TRUE(map.mapped(0x10fff));
    // Loading fails when the maps file cannot be opened.
    EXPECT_FALSE(map.load(0, dir.file("missing").c_str()));
}

}  // namespace
}  // namespace viv::crash
