// Runs the helper program, which installs the report and faults in one way,
// and checks the report it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/TempDir.h"

// Passed to posix_spawn so the helper runs with the test's environment.
extern char** environ;

namespace viv::crash {
namespace {

// Result of one helper run. stderrText holds what the helper wrote to its standard error.
struct HelperRun {
    int signal = 0;  // the signal that ended the helper, 0 when it exited
    std::string stderrText;
};

// Starts VIV_BIN_DIR/crash_helper with the mode, the report folder and, when asNobody is set, the
// extra "as-nobody" argument. It waits for the helper to end and records how it ended. If the
// spawn fails, the result has signal 0 and empty stderr text, so every signal expectation in the
// caller fails.
HelperRun runHelper(const std::string& mode, const TempDir& logs, const std::string& folder,
                    bool asNobody = false) {
    std::string helper = std::string(VIV_BIN_DIR) + "/crash_helper";
    std::vector<std::string> args = {helper, mode, folder};
    if (asNobody)
        args.push_back("as-nobody");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string errPath = logs.file("helper.stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error goes to a file in logs so tests can search it for "Error creating exception
    // report". Standard output is discarded.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    HelperRun run;
    int rc = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A helper that exits normally, even with a nonzero code, counts as signal 0.
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.stderrText = logs.read("helper.stderr");
    return run;
}

// Splits on CRLF only, so a bare "\n" stays inside a line. A trailing CRLF adds no empty last
// entry: "a\r\n\r\nb\r\n" gives "a", "", "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// Returns the index of the first line at or after from that starts with prefix, or npos.
// rfind(prefix, 0) == 0 is a starts-with test.
size_t indexOf(const std::vector<std::string>& ls, const std::string& prefix, size_t from = 0) {
    for (size_t i = from; i < ls.size(); ++i)
        if (ls[i].rfind(prefix, 0) == 0)
            return i;
    return std::string::npos;
}

// Runs each fault mode in a fresh folder. It checks the signal the helper dies of, the report's
// mode and file type, and the fixed layout of its sections, from the opening line down to the end
// marker.
TEST(CrashReport, EachWayOfFaulting) {
    struct Case {
        const char* mode;
        int signal;
        const char* firstLine;
        const char* accessLine;  // nullptr: no access-violation line
    } cases[] = {
        {"null-write", SIGSEGV, "crash_helper caused an Access Violation (0xc0000005) ",
         "Write to location 00000000 caused an access violation."},
        {"null-read", SIGSEGV, "crash_helper caused an Access Violation (0xc0000005) ",
         "Read from location 00000010 caused an access violation."},
        {"recursion", SIGSEGV, "crash_helper caused a Stack Overflow (0xc00000fd) ", nullptr},
        {"thread-recursion", SIGSEGV, "crash_helper caused a Stack Overflow (0xc00000fd) ", nullptr},
        {"abort", SIGABRT, "crash_helper caused an Unknown exception type (0x40000015) ", nullptr},
        {"throw", SIGABRT, "crash_helper caused a Microsoft C++ Exception (0xe06d7363) ", nullptr},
        {"divide", SIGFPE, "crash_helper caused an Integer Divide by Zero (0xc0000094) ", nullptr},
        {"illegal", SIGILL, "crash_helper caused an Illegal Instruction (0xc000001d) ", nullptr},
        {"trap", SIGTRAP, "crash_helper caused a Breakpoint (0x80000003) ", nullptr},
        {"two-threads", SIGSEGV, "crash_helper caused an Access Violation (0xc0000005) ",
         "Write to location 00000000 caused an access violation."},
    };
    // A stack-dump line is an address with at least 8 hex digits, then four columns. Each column
    // is an 8-digit word and a space, or nine spaces where no word could be read, and anything may
    // follow.
    const std::regex hexLine("0x[0-9a-f]{8,}: ([0-9a-f]{8} |         ){4}.*");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        HelperRun run = runHelper(c.mode, dir, dir.path());
        EXPECT_EQ(run.signal, c.signal) << run.stderrText;
        std::string report = dir.read("murex_errorlog.txt");
        ASSERT_FALSE(report.empty());
        struct stat st {};
        ASSERT_EQ(::lstat(dir.file("murex_errorlog.txt").c_str(), &st), 0);
        // Only the owner may read or write the report, and it must be a regular file, not a link.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(S_ISREG(st.st_mode));

        auto ls = lines(report);
        ASSERT_GT(ls.size(), 30u);
        EXPECT_EQ(ls[0], c.firstLine);
        EXPECT_EQ(ls[1], "");
        EXPECT_TRUE(std::regex_match(ls[2], std::regex("in module [^ ]+ at 0033:[0-9a-f]{8,}\\.")));
        // One fault, one report, however many threads fault.
        EXPECT_EQ(std::count(ls.begin(), ls.end(), std::string(c.firstLine)), 1);
        EXPECT_EQ(ls[4], "Fault Address:");
        EXPECT_EQ(ls[7], "Call Stack:");
        EXPECT_TRUE(
            std::regex_match(ls[8], std::regex("[0-9A-F]{8,} [0-9A-F]{8,} [0-9A-F]{4}:[0-9A-F]{8,} .*")))
            << ls[8];
        // The sections follow in their order.
        size_t at = indexOf(ls, "Error occurred at ");
        ASSERT_NE(at, std::string::npos);
        // The pattern requires an even last digit of the seconds, so the time is given in
        // two-second steps.
        EXPECT_TRUE(std::regex_match(ls[at], std::regex("Error occurred at \\d{1,2}/\\d{1,2}/\\d{4} "
                                                        "\\d\\d:\\d\\d:\\d[02468]\\.")))
            << ls[at];
        EXPECT_TRUE(ls[at + 1].find("/crash_helper, run by ") != std::string::npos) << ls[at + 1];
        EXPECT_EQ(ls[at + 2].rfind("Operating system:  Linux (", 0), 0u) << ls[at + 2];
        EXPECT_TRUE(std::regex_match(ls[at + 3], std::regex("\\d+ processor\\(s\\), type \\d+\\.")));
        EXPECT_TRUE(std::regex_match(ls[at + 4], std::regex("\\d+% memory in use\\.")));
        EXPECT_TRUE(std::regex_match(ls[at + 5], std::regex("\\d+ MBytes physical memory\\.")));
        // The user address space line sits at a fixed offset and has a fixed value.
        EXPECT_EQ(ls[at + 9], "134217728 MBytes user address space.");
        // When a case has no access line, the test searches for "~none~", which no report line
        // starts with, and expects no match.
        size_t access = indexOf(ls, c.accessLine ? c.accessLine : "~none~");
        if (c.accessLine) {
            // When an access line is present, it follows the time block at offset 11.
            EXPECT_EQ(access, at + 11);
        } else {
            EXPECT_EQ(access, std::string::npos);
        }
        // Searching from at keeps an earlier line that happens to start with "Context:" from being
        // matched.
        size_t context = indexOf(ls, "Context:", at);
        ASSERT_NE(context, std::string::npos);
        EXPECT_TRUE(
            std::regex_match(ls[context + 1], std::regex("RDI:    0x[0-9a-f]{16}  RSI: 0x[0-9a-f]{16}  "
                                                         "RAX:   0x[0-9a-f]{16}")));
        EXPECT_TRUE(
            std::regex_match(ls[context + 3], std::regex("RIP:    0x[0-9a-f]{16}  RBP: 0x[0-9a-f]{16}  "
                                                         "SegCs: 0x00000033")));
        EXPECT_EQ(ls[context + 6], "Bytes at CS:EIP:");
        EXPECT_TRUE(std::regex_match(ls[context + 7], std::regex("([0-9a-f]{2} |\\?\\? ){16}")))
            << ls[context + 7];
        if (std::string(c.mode) == "illegal") {
            EXPECT_EQ(ls[context + 7].substr(0, 6), "0f 0b ");  // ud2
        }
        size_t stack = indexOf(ls, "Stack:", context);
        ASSERT_NE(stack, std::string::npos);
        size_t dumped = 0;
        // Dump lines run until the first blank line. The stack-dump exception notice may stand in
        // place of a hex line, but at least one line must be present.
        for (size_t i = stack + 1; i < ls.size() && !ls[i].empty(); ++i, ++dumped)
            if (ls[i] != "Exception encountered during stack dump.") {
                EXPECT_TRUE(std::regex_match(ls[i], hexLine)) << ls[i];
            }
        EXPECT_GT(dumped, 0u);
        // Module entries come after the stack, each giving an absolute path, the image base and a
        // version block. At least two modules are expected.
        size_t module = indexOf(ls, "Module 1", stack);
        ASSERT_NE(module, std::string::npos);
        EXPECT_EQ(ls[module + 1].front(), '/');
        EXPECT_EQ(ls[module + 2].rfind("Image Base: 0x", 0), 0u);
        EXPECT_EQ(ls[module + 5], "Version Information:");
        EXPECT_NE(indexOf(ls, "Module 2", module), std::string::npos);
        // A stack overflow's dump ends at the guard page, so only the other reports are sure to
        // need more than one buffer.
        if (std::string(c.mode).find("recursion") == std::string::npos) {
            EXPECT_TRUE(report.size() > 8192) << "the report is longer than one buffer";
        }
        // 43 is the length of the end marker including its CRLFs: 2 + 6 + 27 + 6 + 2.
        EXPECT_EQ(report.substr(report.size() - 43), "\r\n===== [end of murex_errorlog.txt] =====\r\n");
    }
}

// Starts from a 200000-byte old report with mode 0644 and checks that the new report fully
// replaces it.
TEST(CrashReport, ReplacesAnOldReport) {
    TempDir dir;
    std::string old(200000, 'o');
    dir.write("murex_errorlog.txt", old);
    ::chmod(dir.file("murex_errorlog.txt").c_str(), 0644);
    HelperRun run = runHelper("null-write", dir, dir.path());
    EXPECT_EQ(run.signal, SIGSEGV);
    std::string report = dir.read("murex_errorlog.txt");
    // A run of 21 'o' characters would only be left over from the old content, so none may remain.
    // The new report must start at offset 0.
    EXPECT_EQ(report.find('o' + std::string(20, 'o')), std::string::npos);
    EXPECT_EQ(report.rfind("crash_helper caused", 0), 0u);
    struct stat st {};
    ::stat(dir.file("murex_errorlog.txt").c_str(), &st);
    // The old file's 0644 mode is not kept; the report ends up with mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// When a symlink stands at the report path, the helper reports an error on stderr and writes no
// report. It still dies of the same signal, and the link and its target are left alone.
TEST(CrashReport, NeverWritesThroughALink) {
    TempDir dir;
    std::string victim = dir.write("victim.txt", "keep me");
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("murex_errorlog.txt").c_str()), 0);
    HelperRun run = runHelper("null-write", dir, dir.path());
    EXPECT_EQ(run.signal, SIGSEGV);  // the fault still ends the program as it would have
    EXPECT_EQ(dir.read("victim.txt"), "keep me");
    EXPECT_NE(run.stderrText.find("Error creating exception report"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("murex_errorlog.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A hard link to another file is refused too.
    TempDir other;
    std::string victim2 = other.write("victim.txt", "keep me too");
    ::unlink(dir.file("murex_errorlog.txt").c_str());
    // Creating the hard link can fail, for example across file systems; in that case the check is
    // skipped.
    if (::link(victim2.c_str(), dir.file("murex_errorlog.txt").c_str()) == 0) {
        run = runHelper("null-write", dir, dir.path());
        EXPECT_EQ(run.signal, SIGSEGV);
        EXPECT_EQ(other.read("victim.txt"), "keep me too");
    }
}

// With as-nobody, a helper started as root becomes uid 65534, so the 0555 folder keeps it from
// creating the report. The fault must still end the helper with SIGSEGV.
TEST(CrashReport, ReadOnlyFolderGivesNoReportButTheSameEnd) {
    TempDir logs;
    TempDir dir;
    std::string folder = dir.file("readonly");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0555);
    ::chmod(logs.path().c_str(), 0777);
    HelperRun run = runHelper("null-write", logs, folder, /*asNobody=*/true);
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_FALSE(std::filesystem::exists(folder + "/murex_errorlog.txt"));
    EXPECT_NE(run.stderrText.find("Error creating exception report"), std::string::npos) << run.stderrText;
    ::chmod(folder.c_str(), 0700);
}

}  // namespace
}  // namespace viv::crash
