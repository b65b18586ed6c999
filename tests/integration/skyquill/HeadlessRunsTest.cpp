/*
 * Runs skyquill as a separate process through runSkyquill, with a temporary program folder and
 * runtime folder for each test, and checks its headless commands. The commands tested import
 * dwnld*.eml files into the Inbox and notify a listening window on a Unix socket, ignore an
 * unknown file argument, and fetch banner URLs listed in murex.ini. inboxSubjects checks the
 * import by reading the index file's layout directly. BannerServer is a loopback HTTP server that
 * answers on a background thread and records each request under a mutex.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "SkyquillProcess.h"
#include "platform/Files.h"
#include "platform/MailboxRefresh.h"
#include "store/AppendEmlFile.h"
#include "testing/TempDir.h"

namespace viv {
namespace {

// A minimal CRLF mail with a fixed sender and date; only the subject varies.
std::string mail(const std::string& subject) {
    return "From: Ann <a@x>\r\nSubject: " + subject +
           "\r\nDate: Tue, 3 Mar 2020 10:20:30 +0000\r\n\r\nbody\r\n";
}

// The index's subjects, read straight from the file layout.
std::vector<std::string> inboxSubjects(const TempDir& home) {
    // The index has a 16-byte header whose first 4 bytes hold the count, followed by 240-byte
    // records. Each record holds a NUL-padded 100-byte subject at offset 124. Reading stops at the
    // count or at the first record that does not fit; for example, record 2 needs 16 + 3 * 240 =
    // 736 bytes. An index shorter than 16 bytes gives no subjects.
    std::string index = home.read("hinbox.hdx");
    std::vector<std::string> out;
    if (index.size() < 16)
        return out;
    int32_t count;
    std::memcpy(&count, index.data(), 4);
    for (int32_t i = 0; i < count && 16 + (i + 1) * 240 <= static_cast<int>(index.size()); ++i) {
        std::string s = index.substr(16 + i * 240 + 124, 100);
        out.push_back(s.substr(0, s.find('\0')));
    }
    return out;
}

class Skyquill : public ::testing::Test {
  protected:
    // The runtime folder is created 0700 and, together with the program folder, passed to each run
    // as environment variables.
    void SetUp() override {
        ::mkdir(runtime.file("rt").c_str(), 0700);
        env = {"VIVORIZUD_HOME=" + home.path(), "XDG_RUNTIME_DIR=" + runtime.file("rt")};
    }
    test::ProcessRun run(const std::vector<std::string>& args) {
        return test::runSkyquill(args, env, "", runtime.file("out.txt"), runtime.file("err.txt"));
    }
    TempDir home;
    TempDir runtime;
    std::vector<std::string> env;
};

// The listening socket exists before the run so the program can connect while the test is still
// waiting. After the run, the Inbox must list the old mail first and then the two imported ones in
// order, and the download files must be gone.
TEST_F(Skyquill, UpdateMailboxImportsDownloadsAndTellsTheWindow) {
    home.write("dwnld1.eml", mail("first"));
    home.write("dwnld2.eml", mail("second"));
    ASSERT_TRUE(store::AppendEmlFile(home.file("hinbox.hdx"), home.write("old.eml", mail("old"))));
    // A listening mailbox window, at the path the program derives from its
    // runtime folder.
    std::string socketPath = runtime.file("rt") + "/vivorizud/" + kMailboxWindowTitle;
    ::mkdir((runtime.file("rt") + "/vivorizud").c_str(), 0700);
    int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path plus its terminating NUL must fit in sun_path, which the memcpy below copies.
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 1), 0);

    EXPECT_EQ(run({"updatemailbox"}).exitCode, 0);
    EXPECT_EQ(inboxSubjects(home), (std::vector<std::string>{"old", "first", "second"}));
    EXPECT_FALSE(fileExists(home.file("dwnld1.eml")));
    EXPECT_FALSE(fileExists(home.file("dwnld2.eml")));

    // The program's connection waits in the listen backlog; poll allows up to 5 seconds for it
    // before accept reads the message.
    pollfd p{server, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    int client = ::accept(server, nullptr, nullptr);
    char buf[32] = {};
    ssize_t n = ::read(client, buf, sizeof buf - 1);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "1080 2\n");
    ::close(client);
    ::close(server);
}

// With no window and no downloads, the run must exit 0, create no index and write nothing to
// standard error. The command is upper case here and lower case above, and both spellings are
// expected to work.
TEST_F(Skyquill, UpdateMailboxWithoutWindowOrMailEndsQuietly) {
    EXPECT_EQ(run({"UPDATEMAILBOX"}).exitCode, 0);
    EXPECT_FALSE(fileExists(home.file("hinbox.hdx")));
    EXPECT_EQ(runtime.read("err.txt"), "");
}

// An argument naming a file of unknown type must still end with exit status 0.
TEST_F(Skyquill, UnknownFileTypeEndsWithoutAnything) {
    EXPECT_EQ(run({home.file("notes.txt")}).exitCode, 0);
}

// A loopback HTTP server that answers every request and keeps what it got.
class BannerServer {
  public:
    // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname reads
    // back. The serving thread starts only after listen.
    BannerServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    // Setting stop_ ends serve within its 50 ms poll timeout; the join must come before the socket
    // is closed.
    ~BannerServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    // Returns a copy taken under the lock, since serve appends from its own thread.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> g(m_);
        return requests_;
    }

  private:
    // Each accepted connection is read until a blank line ends the headers, 2 seconds pass without
    // data, or the peer closes. It then gets the same 200 reply with a 6-byte "banner" body, and
    // the request text is recorded.
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue;
            int c = ::accept(fd_, nullptr, nullptr);
            std::string req;
            char buf[4096];
            while (req.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) != 1)
                    break;
                ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                req.append(buf, static_cast<size_t>(n));
            }
            const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nbanner";
            (void)::write(c, reply, sizeof reply - 1);
            ::close(c);
            std::lock_guard<std::mutex> g(m_);
            requests_.push_back(req);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the destructor writes it while serve reads it on another thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex m_;
    std::vector<std::string> requests_;
};

// Only the two reachable HTTP URLs should be requested, in order. The closed port and the file URL
// must not stop the list, and BEFORE6 must not be fetched because BEFORE5 is missing. The first
// request must carry the checked Accept and User-Agent headers.
TEST_F(Skyquill, BannerFetchesHttpUrlsOnlyAndIgnoresErrors) {
    BannerServer server;
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    // A closed port between two good URLs; a non-HTTP URL; the list ends at the gap.
    int closed = 1;
    {
        // A server built and destroyed in this block leaves a loopback port number with no
        // listener.
        BannerServer gone;
        closed = gone.port();
    }
    home.write("murex.ini",
               "[SUPPORT]\nBEFORE1=" + base + "/one\nBEFORE2=http://127.0.0.1:" + std::to_string(closed) +
                   "/x\nBEFORE3=file:///etc/passwd\nBEFORE4=" + base + "/two\nBEFORE6=" + base + "/never\n");
    EXPECT_EQ(run({"Banner"}).exitCode, 0);
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].substr(0, 13), "GET /one HTTP");
    EXPECT_EQ(reqs[1].substr(0, 13), "GET /two HTTP");
    EXPECT_NE(reqs[0].find("\r\nAccept: text/*\r\n"), std::string::npos);
    EXPECT_NE(reqs[0].find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace viv
