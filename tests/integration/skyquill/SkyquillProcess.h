#pragma once
// Runs the built skyquill program with its own program folder and runtime
// folder, and waits for it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace viv::test {

struct ProcessRun {
    int exitCode = -1;
};

// Runs VIV_BIN_DIR/skyquill with args; env entries "NAME=value" are added to
// (or replace) the environment; stdin from stdinPath (or /dev/null); stdout
// and stderr into the given files.
inline ProcessRun runSkyquill(const std::vector<std::string>& args, const std::vector<std::string>& env,
                              const std::string& stdinPath, const std::string& outPath,
                              const std::string& errPath) {
    std::string program = std::string(VIV_BIN_DIR) + "/skyquill";
    pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        int in = ::open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{program.data()};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ProcessRun{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

}  // namespace viv::test
