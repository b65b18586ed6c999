#pragma once
// A private Dovecot (POP3 and IMAP, plain and implicit TLS) on 127.0.0.1 for
// tests: its own configuration, certificate, passwd-file user and Maildir in
// a temporary folder, on free ports, started by start() and stopped (and
// waited for) by stop() or the destructor. Link tests/testing/DovecotServer.cpp
// and OpenSSL.
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/DovecotCertificates.h"
#include "testing/TempDir.h"

namespace viv::testing {

class DovecotServer {
  public:
    struct Options {
        std::string user = "tester";
        std::string password = "pw-Secret.42";
        // The server certificate: signed by the test CA (caFile()) for
        // 127.0.0.1 and localhost, or self-signed.
        bool selfSigned = false;
    };

    DovecotServer() : DovecotServer(Options{}) {}
    explicit DovecotServer(Options options);
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // Writes the configuration and starts the server; returns once all four
    // ports accept connections. False with the reason (and the server's log)
    // in `error`.
    bool start(std::string* error);
    // Stops the server and waits for it. Safe to call twice.
    void stop();

    int pop3Port() const { return ports_[0]; }
    int pop3sPort() const { return ports_[1]; }
    int imapPort() const { return ports_[2]; }
    int imapsPort() const { return ports_[3]; }
    const std::string& user() const { return options_.user; }
    const std::string& password() const { return options_.password; }
    // The CA that signed the server certificate (for SSL_CERT_FILE).
    std::string caFile() const { return certs_->caFile(); }
    std::string folder() const { return dir_.path(); }

    // Adds a mail (exact bytes) to the user's Maildir, as a new mail.
    void addMail(std::string_view bytes);
    // Adds n small generated mails ("Subject: Message <i>").
    void addGeneratedMails(int n);
    // Names of the files in the Maildir's new/ and cur/ folders.
    std::vector<std::string> mailFiles() const;
    // The server's log so far.
    std::string log() const;

  private:
    std::string maildir() const;

    Options options_;
    TempDir dir_;
    std::unique_ptr<TestCertificates> certs_;
    int ports_[4] = {0, 0, 0, 0};
    pid_t pid_ = -1;
    int mailCounter_ = 0;
};

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
int freeLoopbackPort();

}  // namespace viv::testing
