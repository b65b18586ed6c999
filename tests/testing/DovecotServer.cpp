/*
 * Runs a real Dovecot for tests from a private directory. The constructor opens the directory to
 * other users, creates a CA and the user's Maildir, and hands the home tree to the mail user.
 * start writes a password file and a config with POP3, POP3S, IMAP and IMAPS listeners on free
 * loopback ports, forks dovecot in the foreground, and waits until every port accepts. stop ends
 * it politely, then by force. Mails are files dropped into the Maildir, so they can be added
 * before or while the server runs.
 */
#include "testing/DovecotServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace viv::testing {

namespace {

// The same uid and gid 8 also appear as literals in the config (first_valid_uid and the userdb
// args), so the two must stay in step.
constexpr uid_t kMailUid = 8;  // Debian's "mail" user: Dovecot will not run mail processes as root
constexpr gid_t kMailGid = 8;

// A plain TCP connect to loopback, closed at once; success only means something is listening on
// the port.
bool portAccepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Hands the path and everything beneath it to the mail user. Errors are ignored, so a missing path
// changes nothing.
void chownTree(const std::string& path) {
    ::chown(path.c_str(), kMailUid, kMailGid);
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(path, ec))
        ::chown(e.path().c_str(), kMailUid, kMailGid);
}

}  // namespace

// Binding to port 0 lets the kernel choose a port, which is read back and released. It is free
// only at that moment, and another process could take it before Dovecot binds.
int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

DovecotServer::DovecotServer(Options options) : options_(std::move(options)) {
    // Dovecot's unprivileged processes must reach the files below.
    ::chmod(dir_.path().c_str(), 0711);
    certs_ = std::make_unique<TestCertificates>(dir_.path());
    std::filesystem::create_directories(maildir() + "/new");
    std::filesystem::create_directories(maildir() + "/cur");
    std::filesystem::create_directories(maildir() + "/tmp");
    // Only the home tree changes owner; the certificate files stay with the caller.
    chownTree(dir_.path() + "/home");
}

DovecotServer::~DovecotServer() {
    stop();
}

std::string DovecotServer::maildir() const {
    return dir_.path() + "/home/" + options_.user + "/Maildir";
}

bool DovecotServer::start(std::string* error) {
    const std::string d = dir_.path();
    PemPair pem = options_.selfSigned ? certs_->server("server", "IP:127.0.0.1,DNS:localhost", true)
                                      : certs_->server("server", "IP:127.0.0.1,DNS:localhost");
    ::chmod(pem.keyFile.c_str(), 0600);
    for (int& p : ports_) p = freeLoopbackPort();
    // A passwd-file line: the user, the password in {PLAIN} form, then six empty fields.
    dir_.write("passwd", options_.user + ":{PLAIN}" + options_.password + "::::::\n");
    // Plaintext login is allowed and failed logins are not delayed, so bad-login tests run
    // quickly. mail_location matches maildir(), and each listener takes one entry of ports_ in the
    // order pop3, pop3s, imap, imaps.
    std::string conf =
        "protocols = pop3 imap\n"
        "listen = 127.0.0.1\n"
        "base_dir = " +
        d +
        "/run\n"
        "state_dir = " +
        d +
        "/state\n"
        "log_path = " +
        d +
        "/dovecot.log\n"
        "ssl = yes\n"
        "ssl_cert = <" +
        pem.certFile +
        "\n"
        "ssl_key = <" +
        pem.keyFile +
        "\n"
        "disable_plaintext_auth = no\n"
        "auth_mechanisms = plain login\n"
        "auth_failure_delay = 0\n"
        "login_trusted_networks = 127.0.0.0/8\n"
        "default_internal_user = mail\n"
        "default_internal_group = mail\n"
        "default_login_user = mail\n"
        "first_valid_uid = 8\n"
        "mail_location = maildir:" +
        d +
        "/home/%u/Maildir\n"
        "pop3_uidl_format = %08Xu%08Xv\n"
        "passdb {\n  driver = passwd-file\n  args = " +
        d +
        "/passwd\n}\n"
        "userdb {\n  driver = static\n  args = uid=8 gid=8 home=" +
        d +
        "/home/%u\n}\n"
        "service pop3-login {\n"
        "  inet_listener pop3 {\n    port = " +
        std::to_string(ports_[0]) +
        "\n  }\n"
        "  inet_listener pop3s {\n    port = " +
        std::to_string(ports_[1]) +
        "\n    ssl = yes\n  }\n"
        "}\n"
        "service imap-login {\n"
        "  inet_listener imap {\n    port = " +
        std::to_string(ports_[2]) +
        "\n  }\n"
        "  inet_listener imaps {\n    port = " +
        std::to_string(ports_[3]) +
        "\n    ssl = yes\n  }\n"
        "}\n";
    dir_.write("dovecot.conf", conf);
    std::string confPath = d + "/dovecot.conf";
    std::string outPath = d + "/dovecot.out";
    pid_ = ::fork();
    if (pid_ == 0) {
        // Output to a file: a server that inherits the caller's pipe would
        // keep it open after the test.
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (in >= 0)
            ::dup2(in, 0);
        ::setpgid(0, 0);
        // -F keeps dovecot in the foreground, so pid_ stays its master process and waitpid sees
        // when it ends. The process group set above lets stop kill its children too.
        execl("/usr/sbin/dovecot", "dovecot", "-F", "-c", confPath.c_str(), static_cast<char*>(nullptr));
        // If exec fails, the child exits with 127, which the wait loop reports as dovecot ending
        // at start.
        _exit(127);
    }
    if (pid_ < 0) {
        if (error)
            *error = "fork failed";
        return false;
    }
    // Polls every 20 ms for up to 15 s.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
        int status;
        // The server ended early: its console output and log are returned as the error.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (error)
                *error = "dovecot ended at start:\n" + dir_.read("dovecot.out") + log();
            return false;
        }
        bool all = true;
        // Ready only when every listener accepts a connection.
        for (int p : ports_) all = all && portAccepts(p);
        if (all)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (error)
        *error = "dovecot did not listen within 15 s:\n" + dir_.read("dovecot.out") + log();
    // On time-out the process is stopped so it does not outlive the test.
    stop();
    return false;
}

void DovecotServer::stop() {
    // pid_ at -1 makes repeated calls, and the destructor after a stop, do nothing.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running after 5 s of SIGTERM: the whole process group and the master are killed, and
    // the blocking wait reaps the master.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

void DovecotServer::addMail(std::string_view bytes) {
    // The name holds the counter and the byte count: counter 3 with 120 bytes gives
    // "1700000003.M3P1.viv,S=120".
    std::string name = std::to_string(1700000000 + mailCounter_) + ".M" + std::to_string(mailCounter_) +
                       "P1.viv,S=" + std::to_string(bytes.size());
    ++mailCounter_;
    // Written under tmp and then renamed into new, so a running server never sees a half-written
    // mail.
    std::string tmp = maildir() + "/tmp/" + name;
    std::ofstream(tmp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ::chown(tmp.c_str(), kMailUid, kMailGid);
    std::filesystem::rename(tmp, maildir() + "/new/" + name);
}

void DovecotServer::addGeneratedMails(int n) {
    for (int i = 1; i <= n; ++i) {
        // Each generated mail has its own sender, subject, Message-ID and body, built from i.
        std::string mail =
            "From: Sender " + std::to_string(i) + " <s" + std::to_string(i) +
            "@example.org>\r\nTo: tester@example.org\r\nSubject: Message " + std::to_string(i) +
            "\r\nDate: Mon, 4 Mar 2024 10:00:00 +0000\r\nMessage-ID: <gen" + std::to_string(i) +
            "@example.org>\r\n\r\nBody of message " + std::to_string(i) + ".\r\n";
        addMail(mail);
    }
}

// File names only, from new and cur, in no set order; a missing directory contributes nothing.
std::vector<std::string> DovecotServer::mailFiles() const {
    std::vector<std::string> out;
    for (const char* sub : {"/new", "/cur"}) {
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(maildir() + sub, ec))
            out.push_back(e.path().filename().string());
    }
    return out;
}

// The file that log_path in the config points at.
std::string DovecotServer::log() const {
    return dir_.read("dovecot.log");
}

}  // namespace viv::testing
