#pragma once
// A real NTP server for one test: chronyd in the foreground on a free UDP port
// of 127.0.0.1, serving its local clock, never touching the machine's clock
// (-x). Its configuration, pid and drift files live in a temporary folder and
// its output goes to a log file there.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "proto/sntp/SntpClient.h"
#include "testing/TempDir.h"

extern char** environ;

namespace viv::sntp::testing {

inline int freeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

class ChronyServer {
  public:
    ChronyServer() = default;
    ~ChronyServer() { stop(); }

    // Starts chronyd and waits (at most 10 s) until it answers a query. A port
    // taken by someone else between choosing and binding it gets a second try.
    bool start() {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (startOnce())
                return true;
        return false;
    }

    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    int port() const { return port_; }
    std::string log() const { return dir_.file("chronyd.log"); }
    std::string logText() const { return dir_.read("chronyd.log"); }

  private:
    void writeConfig() {
        port_ = freeUdpPort();
        std::ofstream(dir_.file("chrony.conf")) << "port " << port_ << "\n"
                                                << "bindaddress 127.0.0.1\n"
                                                << "allow 127.0.0.1\n"
                                                << "local stratum 8\n"
                                                << "cmdport 0\n"
                                                << "pidfile " << dir_.file("chronyd.pid") << "\n"
                                                << "driftfile " << dir_.file("drift") << "\n";
    }

    bool startOnce() {
        writeConfig();
        std::vector<std::string> args = {"/usr/sbin/chronyd", "-x", "-d", "-f", dir_.file("chrony.conf")};
        // As root it would drop to its own user, which cannot write our folder.
        if (::geteuid() == 0) {
            args.push_back("-u");
            args.push_back("root");
        } else {
            args.push_back("-U");
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            return false;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (query("127.0.0.1", port_, 200))
                return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
        return false;
    }

    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace viv::sntp::testing
