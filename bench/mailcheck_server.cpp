// Serves a Dovecot mailbox of N generated mails for the check benchmark:
// writes "pop3 <port>\nimap <port>\nuser <name>\npassword <pw>\n" to the
// given file once the server listens, then runs until SIGTERM or SIGINT.
// With --scripted it serves N mails over POP3 only from memory (STAT, LIST,
// UIDL, TOP, RETR), for mailboxes too large to set up in Dovecot; "imap" is 0.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/DovecotServer.h"

namespace {
// Set only by onSignal; the accept loop in runScripted and the pause loop in main test it to stop.
// The sig_atomic_t type is what a signal handler may write to.
volatile sig_atomic_t gStop = 0;
void onSignal(int) {
    gStop = 1;
}
const char* kMail = "From: a@example.org\r\nSubject: bench\r\n\r\nbody\r\n";

// Loops because send may write only part of the buffer. Returns false on an error or a zero
// return, and callers then drop the connection. MSG_NOSIGNAL makes a closed peer give an error
// here instead of raising SIGPIPE.
bool sendAll(int fd, const std::string& data) {
    for (size_t done = 0; done < data.size();) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Serves one POP3 client until it sends QUIT, closes or fails. Every message is the same kMail
// text and is reported as 62 octets. Commands not matched below, such as USER, PASS, DELE or NOOP,
// just get "+OK".
void servePop3(int fd, int count, const std::string& list, const std::string& uidl) {
    std::string buf;
    if (!sendAll(fd, "+OK ready\r\n"))
        return;
    char tmp[65536];
    for (;;) {
        size_t nl;
        // Answers every complete line already buffered before reading again, so pipelined commands
        // are handled in order. A partial line stays in buf until the rest arrives.
        while ((nl = buf.find('\n')) != std::string::npos) {
            std::string line = buf.substr(0, nl);
            buf.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Only the command word is upper-cased, so commands match in any case. For "LIST 3"
            // cmd is "LIST" and line.size() is 6, which sends it to the single-message branch and
            // gives "+OK 3 62".
            std::string cmd = line.substr(0, line.find(' '));
            for (char& c : cmd) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            std::string out;
            if (cmd == "CAPA")
                out = "+OK\r\nTOP\r\nUIDL\r\nUSER\r\nPIPELINING\r\n.\r\n";
            else if (cmd == "STAT")
                out = "+OK " + std::to_string(count) + " " + std::to_string(int64_t{count} * 62) + "\r\n";
            else if (cmd == "LIST" && line.size() == 4)
                out = list;
            else if (cmd == "UIDL" && line.size() == 4)
                out = uidl;
            else if (cmd == "LIST")
                out = "+OK " + line.substr(5) + " 62\r\n";
            else if (cmd == "TOP" || cmd == "RETR")
                out = std::string("+OK\r\n") + kMail + ".\r\n";
            else if (cmd == "QUIT") {
                // The result is ignored because the connection is ended either way.
                sendAll(fd, "+OK bye\r\n");
                return;
            } else
                out = "+OK\r\n";
            if (!sendAll(fd, out))
                return;
        }
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0)
            return;
        buf.append(tmp, static_cast<size_t>(n));
    }
}

// The LIST and UIDL replies are built once here and reused by every connection. For a count of 0
// both are just "+OK\r\n.\r\n".
int runScripted(int count, const char* infoPath) {
    std::string list = "+OK\r\n", uidl = "+OK\r\n";
    char line[64];
    for (int n = 1; n <= count; ++n) {
        std::snprintf(line, sizeof line, "%d 62\r\n", n);
        list += line;
        // For n = 1 this gives "1 00000001u00005EEDv", so every message gets a distinct, stable
        // UID.
        std::snprintf(line, sizeof line, "%d %08Xu%08Xv\r\n", n, n, 0x5eed);
        uidl += line;
    }
    list += ".\r\n";
    uidl += ".\r\n";
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // sin_port stays 0, so the kernel picks a free loopback port, and getsockname below reads it
    // back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 8) != 0) {
        std::perror("listen");
        return 1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    {
        // The info file is written under a .tmp name and then renamed, so a script waiting for
        // INFO-FILE never reads it half-written.
        std::ofstream info(std::string(infoPath) + ".tmp");
        info << "pop3 " << ntohs(addr.sin_port) << "\nimap 0\nuser bench\npassword bench\n";
    }
    std::rename((std::string(infoPath) + ".tmp").c_str(), infoPath);
    // Clients are served one at a time. A signal makes accept fail, and the loop then sees gStop.
    while (!gStop) {
        int fd = ::accept(s, nullptr, nullptr);
        if (fd < 0)
            continue;
        servePop3(fd, count, list, uidl);
        ::close(fd);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--scripted") {
        // Without SA_RESTART, so that a signal ends the wait in accept().
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        signal(SIGPIPE, SIG_IGN);
        return runScripted(std::atoi(argv[2]), argv[3]);
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: mailcheck_server [--scripted] COUNT INFO-FILE\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number, so the mailbox is then empty.
    int count = std::atoi(argv[1]);
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    viv::testing::DovecotServer server;
    server.addGeneratedMails(count);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    {
        std::ofstream info(std::string(argv[2]) + ".tmp");
        info << "pop3 " << server.pop3Port() << "\nimap " << server.imapPort() << "\nuser " << server.user()
             << "\npassword " << server.password() << "\n";
    }
    std::rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]);
    while (!gStop) pause();
    server.stop();
    return 0;
}
