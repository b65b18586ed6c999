#pragma once
// A UDP server on 127.0.0.1 that answers each request with what the test's
// script makes of it (or stays silent when the script returns nothing).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace viv::sntp::testing {

using Bytes = std::vector<uint8_t>;
using Script = std::function<std::optional<Bytes>(const Bytes& request)>;

class ScriptedNtpServer {
  public:
    // Listens on 127.0.0.1, or on ::1 when ipv6 is set (port 0 when that fails).
    explicit ScriptedNtpServer(Script script, bool ipv6 = false) : script_(std::move(script)) {
        fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_storage storage{};
        socklen_t len = 0;
        if (ipv6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&storage);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        }
        // The port is left as 0 in the address, so the system picks a free one and getsockname
        // reads it back. On any failure port_ stays 0, and tests check for that.
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&storage), len) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &len) == 0)
            port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                               : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
        // The thread starts even when the socket failed. poll ignores a negative descriptor, so
        // the loop then just idles until stop.
        thread_ = std::thread([this] { run(); });
    }
    // Joining before close means the thread never polls or receives on a closed descriptor.
    ~ScriptedNtpServer() {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    int port() const { return port_; }
    int requests() const { return requests_; }

  private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms timeout bounds how long the destructor waits for the loop to notice stop_.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            // recvfrom truncates any datagram longer than 2048 bytes.
            uint8_t buf[2048];
            sockaddr_storage from{};
            socklen_t len = sizeof from;
            ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                continue;
            // The count goes up before the script runs, so requests that get no reply are counted
            // too.
            ++requests_;
            auto reply = script_(Bytes(buf, buf + n));
            if (reply)
                ::sendto(fd_, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    Script script_;
    int fd_ = -1;
    int port_ = 0;
    // These are atomic because the test thread and the server thread both touch them.
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace viv::sntp::testing
