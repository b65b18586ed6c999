#pragma once
// A real SMTP server on 127.0.0.1 for integration tests (tests/testing/
// SmtpServer.py on Debian's python3 with aiosmtpd): a plain port and an
// implicit-TLS port with a certificate signed by a test CA, AUTH LOGIN for
// one user (also on the plain port), each received mail stored as a file.
// Started by the constructor on ports the system picks, stopped (and
// reaped) by the destructor. Header-only; link OpenSSL (for the certificate).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/DovecotCertificates.h"
#include "testing/TempDir.h"

#ifndef VIV_SOURCE_DIR
#error "SmtpServer.h needs VIV_SOURCE_DIR (set by viv_unit_test)"
#endif

namespace viv::testing {

class SmtpServer {
  public:
    struct Stored {
        std::string data;  // the message as received, dot-stuffing undone
        std::string mailFrom;
        std::vector<std::string> rcptTos;
        std::string login;  // the AUTH LOGIN user, empty without login
    };

    explicit SmtpServer(std::string user = "tester", std::string password = "secret")
        : user_(std::move(user)), password_(std::move(password)), certs_(dir_.path()) {
        pem_ = certs_.server("smtp", "IP:127.0.0.1,DNS:localhost");
        std::string spool = dir_.file("spool");
        ::mkdir(spool.c_str(), 0700);
        std::string ready = dir_.file("ready");
        std::string log = dir_.file("server.log");
        std::string script = std::string(VIV_SOURCE_DIR) + "/tests/testing/SmtpServer.py";
        std::vector<std::string> args = {
            "/usr/bin/python3", script,  "--spool",    spool,    "--ready", ready,        "--cert",
            pem_.certFile,      "--key", pem_.keyFile, "--user", user_,     "--password", password_};
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int null = ::open("/dev/null", O_RDONLY);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            if (null >= 0)
                ::dup2(null, 0);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (pid_ < 0) {
            error_ = "fork failed";
            return;
        }
        // Wait for both ports to listen (python and aiosmtpd take a moment to load).
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(ready);
            if (in >> plainPort_ >> tlsPort_)
                return;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                error_ = "the SMTP server ended at start: " + readFile(log);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error_ = "the SMTP server did not start within 10 s: " + readFile(log);
    }

    ~SmtpServer() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    bool ok() const { return error_.empty() && plainPort_ > 0 && tlsPort_ > 0; }
    const std::string& error() const { return error_; }
    int plainPort() const { return plainPort_; }
    int tlsPort() const { return tlsPort_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    // The CA that signed the TLS port's certificate (point SSL_CERT_FILE here).
    std::string caFile() const { return certs_.caFile(); }
    // Makes a self-signed certificate (for tests of untrusted servers).
    PemPair selfSigned(const std::string& name) { return certs_.server(name, "IP:127.0.0.1", true); }

    // The n-th stored mail (from 1), waiting up to timeoutMs for it.
    std::optional<Stored> waitForMessage(int n, int timeoutMs = 5000) const {
        std::string base = dir_.file("spool/mail" + std::to_string(n));
        for (int waited = 0; waited <= timeoutMs; waited += 20) {
            if (::access((base + ".eml").c_str(), F_OK) == 0) {
                Stored s;
                s.data = readFile(base + ".eml");
                std::istringstream env(readFile(base + ".envelope"));
                std::string line;
                while (std::getline(env, line)) {
                    if (line.rfind("from ", 0) == 0)
                        s.mailFrom = line.substr(5);
                    if (line.rfind("to ", 0) == 0)
                        s.rcptTos.push_back(line.substr(3));
                    if (line.rfind("login ", 0) == 0)
                        s.login = line.substr(6);
                }
                return s;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // Number of mails stored so far.
    int storedCount() const {
        int n = 0;
        while (::access(dir_.file("spool/mail" + std::to_string(n + 1) + ".eml").c_str(), F_OK) == 0) ++n;
        return n;
    }

    std::string log() const { return readFile(dir_.file("server.log")); }

  private:
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string user_;
    std::string password_;
    TempDir dir_;
    TestCertificates certs_;
    PemPair pem_;
    pid_t pid_ = -1;
    int plainPort_ = 0;
    int tlsPort_ = 0;
    std::string error_;
};

}  // namespace viv::testing
