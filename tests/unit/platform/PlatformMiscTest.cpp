// The smaller platform services: program folder, starting programs and
// opening documents, the single-instance lock, private temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/Files.h"
#include "platform/InstanceLock.h"
#include "platform/PrivateTemp.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/RuntimeFolder.h"
#include "testing/TempDir.h"

namespace viv {
namespace {

// Sets an environment variable for one scope, restoring the old value.
class EnvGuard {
  public:
    // The guard keeps the name pointer, not a copy, so the name must outlive the guard; every use
    // here passes a string literal. Any old value is copied before it is replaced, and nullopt
    // means the variable is unset for the scope.
    EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Restores by the same rule: the saved value if there was one, otherwise the variable is
    // removed.
    ~EnvGuard() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// programFolder() is computed once per process, so each case asks a fresh
// child process (this test process never calls it) and reads the answer back.
std::string programFolderInChild(std::optional<std::string> home, std::string_view file = {}) {
    int fds[2];
    // The string "<pipe failed>" cannot equal any expected folder, so a pipe error fails the
    // comparison instead of passing silently.
    if (::pipe(fds) != 0)
        return "<pipe failed>";
    pid_t pid = ::fork();
    // The child sets the variable, asks once and writes the answer to the pipe; _exit skips the
    // exit handlers and stdio flushing it inherited from the test process.
    if (pid == 0) {
        ::close(fds[0]);
        if (home)
            ::setenv("VIVORIZUD_HOME", home->c_str(), 1);
        else
            ::unsetenv("VIVORIZUD_HOME");
        std::string answer = file.empty() ? programFolder() : programFile(file);
        writeAll(fds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent closes its write end, so read returns 0 once the child exits and the loop ends.
    std::string answer;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return answer;
}

TEST(ProgramFolder, HomeVariableWinsAndIsCreatedPrivate) {
    TempDir dir;
    std::string home = dir.file("data/sub");
    // The nested data/sub folder does not exist beforehand; programFolder must create it, and the
    // checks below require mode 0700 on the last level.
    EXPECT_EQ(programFolderInChild(home), home);
    struct stat st {};
    ASSERT_EQ(::stat(home.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(programFolderInChild(home, "murex.ini"), home + "/murex.ini");
}

TEST(ProgramFolder, WithoutHomeTheWritableExecutableFolder) {
    // The test binary's folder (the build's bin folder) is writable.
    std::string exe = executableFolder();
    ASSERT_EQ(::access(exe.c_str(), W_OK), 0);
    EXPECT_EQ(programFolderInChild(std::nullopt), exe);
    EXPECT_EQ(programFolderInChild(""), exe);  // an empty value counts as unset
    EXPECT_EQ(siblingProgram("murex"), exe + "/murex");
}

TEST(Process, StartProgramAndWait) {
    struct Case {
        const char* label;
        std::string program;
        std::vector<std::string> args;
        int status;
    };
    // status is the program's exit code, or 128 plus the signal number when a signal ends it, as
    // the killed row shows.
    const Case cases[] = {
        {"exit 0", "true", {}, 0},
        {"exit 1", "false", {}, 1},
        {"exit code", "sh", {"-c", "exit 7"}, 7},
        // Arguments arrive as given: no shell splits or expands them.
        {"args verbatim", "sh", {"-c", "test \"$1\" = 'a b;$HOME*' && test $# = 1", "x", "a b;$HOME*"}, 0},
        {"killed", "sh", {"-c", "kill -9 $$"}, 128 + SIGKILL},
        {"absolute path", "/bin/sh", {"-c", "exit 3"}, 3},
    };
    // In the args row, sh -c gives x to $0, so the check passes only if the last argument arrives
    // as one untouched $1.
    for (const auto& c : cases) {
        auto r = startProgram(c.program, c.args, true);
        ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().text;
        EXPECT_EQ(*r, c.status) << c.label;
    }
}

TEST(Process, ProgramNotFound) {
    // A name looked up on PATH and an absolute path that does not exist give the same message,
    // whether or not the caller waits.
    for (std::string program : {"viv-no-such-program", "/nonexistent/folder/prog"}) {
        for (bool wait : {true, false}) {
            auto r = startProgram(program, {}, wait);
            ASSERT_FALSE(r.ok()) << program;
            EXPECT_EQ(r.error().text, "Could not find " + program + ".");
        }
    }
}

TEST(Process, NoWaitReturnsTheChild) {
    // Without waiting, the result is the child's process ID, and reaping the child is left to the
    // caller.
    auto r = startProgram("sh", {"-c", "exit 5"}, false);
    ASSERT_TRUE(r.ok()) << r.error().text;
    ASSERT_GT(*r, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(*r, &status, 0), *r);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(Process, SigpipeIgnoredHereButDefaultInChildren) {
    // The steps run in a forked child so that ignoring SIGPIPE never changes the test process
    // itself; exit codes 10, 11 and 12 tell which step failed.
    pid_t pid = ::fork();
    if (pid == 0) {
        ignoreSigpipe();
        int fds[2];
        if (::pipe(fds) != 0)
            ::_exit(10);
        ::close(fds[0]);
        char c = 'x';
        // With SIGPIPE ignored, writing to a pipe without reader fails with EPIPE.
        if (::write(fds[1], &c, 1) != -1 || errno != EPIPE)
            ::_exit(11);
        // A started program gets the default action back and dies of it.
        auto r = startProgram("sh", {"-c", "kill -PIPE $$"}, true);
        ::_exit(r.ok() && *r == 128 + SIGPIPE ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

class OpenDocument : public ::testing::Test {
  protected:
    // A stand-in for xdg-open on PATH that records its arguments.
    OpenDocument()
        : fakeBin(dir.file("bin")),
          record(dir.file("opened")),
          path("PATH",
               fakeBin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")) {
        // The script writes to a .tmp file and then renames it, so opened() only sees the record
        // file once it is complete.
        dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + record + ".tmp && mv " + record +
                                      ".tmp " + record + "\n");
        ::chmod((fakeBin + "/xdg-open").c_str(), 0700);
    }
    // What the fake was given, waiting for it (openDocument does not wait).
    std::string opened() {
        // Polls up to 500 times at 10 ms intervals, about 5 s in all, then reads whatever is
        // there.
        for (int i = 0; i < 500 && !fileExists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return dir.read("opened");
    }
    // Waits for the opener this test started (up to 5 s).
    void reap() {
        for (int i = 0; i < 500; ++i) {
            // With WNOHANG, waitpid returns 0 while a child still runs, a process ID after reaping
            // one, and -1 once no children are left.
            pid_t r = ::waitpid(-1, nullptr, WNOHANG);
            if (r < 0)
                return;  // no child left
            if (r == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Members are built in declaration order: dir must come before fakeBin and record, which use
    // it, and both must come before path. path puts fakeBin first on PATH, or falls back to
    // /usr/bin:/bin when PATH is unset.
    TempDir dir;
    std::string fakeBin, record;
    EnvGuard path;
};

TEST_F(OpenDocument, MissingLocalFileIsNotFound) {
    Status s = openDocument(dir.file("absent.eml"));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text, "Could not find " + dir.file("absent.eml") + ".");
    // A missing local file fails before any opener runs, so no record appears.
    EXPECT_FALSE(fileExists(record));
}

TEST_F(OpenDocument, ExistingFileGoesToTheOpener) {
    std::string doc = dir.write("mail file.eml", "x");
    ASSERT_TRUE(openDocument(doc).ok());
    EXPECT_EQ(opened(), doc + "\n");
    reap();
}

TEST_F(OpenDocument, UrlsAreNotCheckedAsFiles) {
    // A URL is passed on as given, even though no file of that name exists.
    ASSERT_TRUE(openDocument("http://127.0.0.1/page?a=1&b=2").ok());
    EXPECT_EQ(opened(), "http://127.0.0.1/page?a=1&b=2\n");
    reap();
}

TEST_F(OpenDocument, NoOpenerIsNotFound) {
    // PATH now names a folder that does not exist, so no opener can be found; the message still
    // names the document rather than the opener.
    EnvGuard emptyPath("PATH", dir.file("empty"));
    std::string doc = dir.write("a.txt", "x");
    Status s = openDocument(doc);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text, "Could not find " + doc + ".");
}

// The process ID plus a clock reading keeps names apart across repeated and parallel runs.
std::string uniqueLockName(const char* what) {
    return std::string("viv-test-") + what + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Lock files go to a runtime folder of the test's own.
class InstanceLockTest : public ::testing::Test {
  protected:
    TempDir runtime;
    // Initialized after runtime, whose path it uses; the guard restores the variable when the test
    // ends.
    EnvGuard xdg{"XDG_RUNTIME_DIR", runtime.path()};
};

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstEnds) {
    std::string name = uniqueLockName("twice");
    auto first = InstanceLock::tryAcquire(name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(InstanceLock::tryAcquire(name), nullptr);
    // Locks are held per name, so a different name is free while the first is held.
    EXPECT_NE(InstanceLock::tryAcquire(name + "-other"), nullptr);

    // Another process is refused too.
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(InstanceLock::tryAcquire(name) == nullptr ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first.reset();
    EXPECT_NE(InstanceLock::tryAcquire(name), nullptr);
}

TEST_F(InstanceLockTest, LockOfAKilledProcessIsFree) {
    std::string name = uniqueLockName("killed");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        auto lock = InstanceLock::tryAcquire(name);
        char c = lock ? 1 : 0;
        // The byte is sent only after tryAcquire returns, so the parent's read below waits until
        // the child holds the lock.
        writeAll(fds[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ASSERT_EQ(c, 1);
    EXPECT_EQ(InstanceLock::tryAcquire(name), nullptr);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    // SIGKILL runs no cleanup in the child, yet the name is free again once the child is reaped.
    EXPECT_NE(InstanceLock::tryAcquire(name), nullptr);
}

TEST_F(InstanceLockTest, NamesWithSlashesStayInTheLockFolder) {
    std::string name = "../" + uniqueLockName("slash") + "/x";
    auto lock = InstanceLock::tryAcquire(name);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(InstanceLock::tryAcquire(name), nullptr);
    // The leading ../ must not place a lock file directly in the runtime folder, and the inner
    // slash must not create a subfolder in the lock folder.
    EXPECT_FALSE(fileExists(runtime.path() + "/" + name.substr(3) + ".mutex"));
    EXPECT_FALSE(isDirectory(runtime.path() + "/vivorizud/" + name.substr(3)));
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    // Returns 0 when stat fails, which never equals any mode expected below.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PrivateTempFile, PrivateModesAndUniqueNames) {
    TempDir runtime;
    EnvGuard xdg("XDG_RUNTIME_DIR", runtime.path());
    // The modes must not depend on the umask.
    mode_t oldMask = ::umask(0);
    // With the umask at 0, any mode other than 0600 or 0700 passed at creation would show up
    // unchanged in the checks.
    auto a = createPrivateTempFile("view", ".eml");
    auto b = createPrivateTempFile("view", ".eml");
    ASSERT_TRUE(a.ok()) << a.error().text;
    ASSERT_TRUE(b.ok()) << b.error().text;
    EXPECT_NE(a->path, b->path);
    EXPECT_EQ(baseName(a->path).substr(0, 4), "view");
    EXPECT_EQ(a->path.substr(a->path.size() - 4), ".eml");
    // rfind at 0 is a prefix test: the file's folder must lie under the runtime folder.
    EXPECT_EQ(folderOf(a->path).rfind(runtime.path(), 0), 0u) << a->path;
    EXPECT_EQ(modeOf(a->path), 0600u);
    EXPECT_EQ(modeOf(folderOf(a->path)), 0700u);
    EXPECT_EQ(modeOf(runtime.path() + "/vivorizud"), 0700u);
    ::umask(oldMask);
    ASSERT_TRUE(writeAll(a->fd, "hello", 5));
    ::close(a->fd);
    ::close(b->fd);
    // Data written through the returned descriptor is read back by path, relative to the runtime
    // folder.
    EXPECT_EQ(runtime.read(a->path.substr(runtime.path().size() + 1)), "hello");
}

TEST(PrivateTempFile, RefusesAFolderOthersCanWrite) {
    TempDir runtime;
    EnvGuard xdg("XDG_RUNTIME_DIR", runtime.path());
    ASSERT_EQ(::mkdir((runtime.path() + "/vivorizud").c_str(), 0700), 0);
    // chmod runs after mkdir because the umask narrows the mode that mkdir applies; the folder
    // must end up writable by everyone.
    ASSERT_EQ(::chmod((runtime.path() + "/vivorizud").c_str(), 0777), 0);
    auto r = createPrivateTempFile("x", ".htm");
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(runtimeFolder().ok());
}

}  // namespace
}  // namespace viv
