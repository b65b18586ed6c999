// The mail server the end-to-end test and the screenshot script run murex
// against, on 127.0.0.1 only.
//
//   e2e_mail_server INFO-FILE MAIL-FILE...
//       a private Dovecot holding the given mails (exact bytes) as new mails
//   e2e_mail_server --silent INFO-FILE
//       a port that accepts connections and never says a word, so that a
//       check hangs on it; prints "accepted" on stdout for every connection
//
// Once it listens it writes "pop3 <port>\nimap <port>\nuser <name>\npassword
// <pw>\n" to INFO-FILE (through a rename, so a reader never sees half of it;
// in silent mode both ports are the one silent port), then runs until SIGTERM
// or SIGINT.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/DovecotServer.h"

namespace {

volatile sig_atomic_t gStop = 0;
void onSignal(int) {
    gStop = 1;
}

void installSignals() {
    // Without SA_RESTART, so that a signal ends the wait in poll() or pause().
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool writeInfo(const std::string& path, int pop3, int imap, const std::string& user, const std::string& pw) {
    {
        std::ofstream info(path + ".tmp");
        info << "pop3 " << pop3 << "\nimap " << imap << "\nuser " << user << "\npassword " << pw << "\n";
        if (!info)
            return false;
    }
    return std::rename((path + ".tmp").c_str(), path.c_str()) == 0;
}

int runSilent(const std::string& infoPath) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0) {
        std::perror("listen");
        return 1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    if (!writeInfo(infoPath, port, port, "tester", "pw-Silent.7")) {
        std::perror(infoPath.c_str());
        return 1;
    }
    // Connections are held open (and never read) until the end: a client
    // waiting for the greeting must give up by itself or be stopped.
    std::vector<int> held;
    while (!gStop) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        int fd = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        held.push_back(fd);
        std::printf("accepted\n");
        std::fflush(stdout);
    }
    for (int fd : held) ::close(fd);
    ::close(s);
    return 0;
}

int runDovecot(const std::string& infoPath, const std::vector<std::string>& mailFiles) {
    viv::testing::DovecotServer server;
    for (const auto& path : mailFiles) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        server.addMail(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!writeInfo(infoPath, server.pop3Port(), server.imapPort(), server.user(), server.password())) {
        std::perror(infoPath.c_str());
        return 1;
    }
    while (!gStop) pause();
    server.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    installSignals();
    if (args.size() == 2 && args[0] == "--silent")
        return runSilent(args[1]);
    if (args.size() >= 2 && args[0] != "--silent")
        return runDovecot(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    std::fprintf(stderr,
                 "usage: e2e_mail_server INFO-FILE MAIL-FILE...\n"
                 "       e2e_mail_server --silent INFO-FILE\n");
    return 2;
}
