#pragma once
// Starts the test web site (site.py) on free loopback ports for one test and
// stops it at the end. Output goes to a log file in the test's folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace viv::testing {

// Runs a program to its end with output to logPath; returns its exit status.
inline int runQuiet(const std::vector<std::string>& args, const std::string& logPath) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A self-signed certificate for 127.0.0.1 and localhost.
inline bool makeTestCertificate(const std::string& folder) {
    return runQuiet({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                     folder + "/key.pem", "-out", folder + "/cert.pem", "-days", "2", "-subj",
                     "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                    folder + "/openssl.log") == 0;
}

// One test certificate for the whole test process, made on first use and put
// in the trust store of both transports (SSL_CERT_FILE): the TLS context of
// the socket layer is built once per process, so every site of the process
// must present this same certificate. Proxies from the environment are
// turned off, as the sites are on loopback.
inline const std::string& sharedCertificateFolder() {
    struct Folder {
        std::string path;
        Folder() {
            std::string tmpl = "/tmp/viv-webcert-XXXXXX";
            if (mkdtemp(tmpl.data()) && makeTestCertificate(tmpl)) {
                path = tmpl;
                setenv("SSL_CERT_FILE", (path + "/cert.pem").c_str(), 1);
            }
            for (const char* v :
                 {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
                unsetenv(v);
        }
        ~Folder() {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

class TestSite {
  public:
    // folder: where the ports file and log go; certFolder holds cert.pem and key.pem.
    TestSite(const std::string& folder, const std::string& certFolder, const std::string& serviceReply = {},
             const std::string& filesDir = {}) {
        std::string ports = folder + "/ports";
        std::vector<std::string> args = {"/usr/bin/python3",
                                         std::string(VIV_SOURCE_DIR) + "/tests/integration/webmail/site.py",
                                         "--mails",
                                         std::string(VIV_TEST_DATA) + "/webmail/mails",
                                         "--ports",
                                         ports,
                                         "--cert",
                                         certFolder + "/cert.pem",
                                         "--key",
                                         certFolder + "/key.pem"};
        if (!serviceReply.empty())
            args.insert(args.end(), {"--service-reply", serviceReply});
        if (!filesDir.empty())
            args.insert(args.end(), {"--files", filesDir});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        std::string log = folder + "/site.log";
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        for (int i = 0; i < 200 && pid_ > 0; ++i) {
            std::ifstream in(ports);
            if (in >> httpPort_ >> httpsPort_)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~TestSite() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    TestSite(const TestSite&) = delete;
    TestSite& operator=(const TestSite&) = delete;

    bool running() const { return httpPort_ > 0 && httpsPort_ > 0; }
    std::string http() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }
    std::string https() const { return "https://127.0.0.1:" + std::to_string(httpsPort_); }

  private:
    pid_t pid_ = -1;
    int httpPort_ = 0;
    int httpsPort_ = 0;
};

}  // namespace viv::testing
