/*
 * Starts programs through posix_spawnp with an argument list and no shell. It can wait and fold
 * the wait status into one int. openDocument uses it to hand files and URLs to xdg-open.
 */
#include "platform/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/Strings.h"
#include "platform/Files.h"

extern char** environ;

namespace viv {

void ignoreSigpipe() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

static Error notFound(const std::string& what) {
    return makeError(ENOENT, format("Could not find %s.", what.c_str()), ErrorKind::LocalFile);
}

Result<int> startProgram(const std::string& program, const std::vector<std::string>& args, bool wait) {
    std::vector<char*> argv;
    // The pointers borrow from program and args, which outlive the spawn call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Children start with default signal handling, whatever this process ignores.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    pid_t pid;
    int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    // Any spawn failure is reported as not found, whatever rc holds.
    if (rc != 0)
        return notFound(program);
    if (!wait)
        return static_cast<int>(pid);
    int status = 0;
    // Retries waitpid when a signal interrupts it; any other error gives up on the child.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return Error{errno, "lost the child process"};
    }
    if (WIFEXITED(status)) {
        // posix_spawnp reports a missing program through the child's exit 127.
        if (WEXITSTATUS(status) == 127 && program.find('/') != std::string::npos && !fileExists(program))
            return notFound(program);
        return WEXITSTATUS(status);
    }
    // Example: a child killed by SIGTERM (15) returns 143.
    return 128 + WTERMSIG(status);
}

Status openDocument(const std::string& target) {
    // Targets containing "://" or starting with "mailto:" skip the file check.
    bool isUrl = target.find("://") != std::string::npos || istartsWith(target, "mailto:");
    if (!isUrl && !fileExists(target))
        return notFound(target);
    auto r = startProgram("xdg-open", {target}, false);
    if (!r)
        return notFound(target);
    return Status::success();
}

}  // namespace viv
