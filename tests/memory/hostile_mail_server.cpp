// A POP3 or IMAP server on 127.0.0.1 that answers a check the way a hostile
// or broken server would, for measuring the peak memory of a check:
//   top40       POP3: 40 mails whose TOP replies are 60 MB each, pipelined
//   untagged    IMAP: 63 MB of tiny untagged lines inside the UID listing
//   stat10m     POP3: STAT claims 10,000,000 mails, the listings are empty
//   exists10m   IMAP: SELECT claims 10,000,000 mails, the listing is empty
// Usage: hostile_mail_server CASE PORT-FILE   (writes the port, then serves
// connections one after another until killed), or
//        hostile_mail_server --scramble PASSWORD   (prints the settings form).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "base/Scramble.h"

namespace {

// Filler bytes in each TOP or RETR reply; with 40 mails, STAT in top40 announces 40 × 60,000,000 =
// 2,400,000,000 bytes.
constexpr size_t kTopSize = 60'000'000;
constexpr int kTopMails = 40;
constexpr size_t kUntaggedBytes = 63'000'000;

// Loops because send may write only part of the buffer. MSG_NOSIGNAL makes a vanished client
// produce an error instead of SIGPIPE, and any error or zero return gives false.
bool sendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Sends `total` bytes made of `line` repeated, in large blocks.
bool sendRepeated(int fd, const std::string& line, size_t total) {
    // Builds a block of at least 1 MiB of whole copies of line, so the bulk goes out in few sends.
    // For the 100-byte filler line that is 10,486 copies (1,048,600 bytes). The line must not be
    // empty, or this loop never ends.
    std::string block;
    while (block.size() < (1u << 20)) block += line;
    size_t sent = 0;
    // Whole blocks while they fit: for 60,000,000 bytes that is 57 blocks, 59,770,200 bytes.
    while (sent + block.size() <= total) {
        if (!sendAll(fd, block))
            return false;
        sent += block.size();
    }
    // Tops up one line at a time, so only whole lines are sent: the rest of the example is 2,298
    // lines, exactly 60,000,000 bytes. The 12-byte RECENT line fills 63,000,000 in 5,250,000
    // lines.
    for (; sent + line.size() <= total; sent += line.size())
        if (!sendAll(fd, line))
            return false;
    return true;
}

// Splits the client's input into lines. Bytes after a newline stay buffered for the next call, so
// pipelined commands are answered one after another.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    // Yields the next line without its LF or a trailing CR. Returns false when recv fails or the
    // peer closes, and a last line with no newline is then dropped. It also returns false once
    // more than 65,536 bytes are held with no newline.
    bool next(std::string& line) {
        for (;;) {
            size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                line = buf_.substr(0, nl);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                buf_.erase(0, nl + 1);
                return true;
            }
            char tmp[4096];
            ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
            if (n <= 0 || buf_.size() > 65536)
                return false;
            buf_.append(tmp, static_cast<size_t>(n));
        }
    }

  private:
    int fd_;
    std::string buf_;
};

// Takes the word starting at `from`, up to the next space or the end, in upper case, so commands
// match in any case.
std::string upperWord(const std::string& s, size_t from = 0) {
    size_t end = s.find(' ', from);
    std::string w = s.substr(from, end == std::string::npos ? std::string::npos : end - from);
    for (char& c : w) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return w;
}

void servePop3(int fd, const std::string& mode) {
    const bool top40 = mode == "top40";
    const int count = top40 ? kTopMails : 10'000'000;
    LineReader in(fd);
    if (!sendAll(fd, "+OK ready\r\n"))
        return;
    std::string line;
    while (in.next(line)) {
        std::string cmd = upperWord(line);
        std::string out;
        if (cmd == "STAT") {
            // top40 answers "+OK 40 2400000000"; stat10m answers "+OK 10000000 1".
            out =
                "+OK " + std::to_string(count) + " " + std::to_string(top40 ? count * kTopSize : 1) + "\r\n";
        } else if (cmd == "LIST" || cmd == "UIDL") {
            out = "+OK\r\n";
            // Only top40 lists its mails, as "n 60000000" for LIST or "n big-n" for UIDL. stat10m
            // ends the listing at once, against its own STAT count.
            if (top40)
                for (int n = 1; n <= count; ++n)
                    out += std::to_string(n) +
                           (cmd == "LIST" ? " " + std::to_string(kTopSize) : " big-" + std::to_string(n)) +
                           "\r\n";
            out += ".\r\n";
        } else if (cmd == "CAPA") {
            out = "+OK\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n";
        } else if (cmd == "TOP" || cmd == "RETR") {
            // In every mode and for any message number or line count, the header and 60,000,000
            // filler bytes are streamed first; `out` then adds the blank line, the body and the
            // ending dot.
            if (!sendAll(fd, "+OK\r\nSubject: big\r\n") ||
                !sendRepeated(fd, "X-Filler: " + std::string(88, 'f') + "\r\n", kTopSize))
                return;
            out = "\r\nbody\r\n.\r\n";
        } else if (cmd == "QUIT") {
            sendAll(fd, "+OK bye\r\n");
            return;
        } else {
            // Every other command, USER and PASS included, gets +OK, so any login succeeds.
            out = "+OK\r\n";
        }
        if (!sendAll(fd, out))
            return;
    }
}

void serveImap(int fd, const std::string& mode) {
    const bool flood = mode == "untagged";
    LineReader in(fd);
    if (!sendAll(fd, "* OK ready\r\n"))
        return;
    std::string line;
    while (in.next(line)) {
        // Each command must be "tag command ..."; a line with no space ends the session.
        size_t sp = line.find(' ');
        if (sp == std::string::npos)
            return;
        std::string tag = line.substr(0, sp);
        std::string cmd = upperWord(line, sp + 1);
        std::string out;
        if (cmd == "SELECT") {
            // untagged reports one mail; exists10m claims 10,000,000 while its UID listing stays
            // empty.
            out = flood ? "* 1 EXISTS\r\n" : "* 10000000 EXISTS\r\n";
            out += tag + " OK [READ-WRITE] done\r\n";
        } else if (cmd == "FETCH" && line.find("UID RFC822.SIZE") != std::string::npos) {
            if (flood && !sendRepeated(fd, "* 1 RECENT\r\n", kUntaggedBytes))
                return;
            if (flood)
                out = "* 1 FETCH (UID 1 RFC822.SIZE 40)\r\n";
            out += tag + " OK done\r\n";
        } else if (cmd == "FETCH") {
            // Any other FETCH also gets the flood first in untagged mode, then a short header
            // literal.
            if (flood && !sendRepeated(fd, "* 1 RECENT\r\n", kUntaggedBytes))
                return;
            out = "* 1 FETCH (BODY[HEADER] {20}\r\nSubject: tiny\r\n\r\nab)\r\n" + tag + " OK done\r\n";
        } else if (cmd == "LOGOUT") {
            sendAll(fd, "* BYE\r\n" + tag + " OK bye\r\n");
            return;
        } else {
            // Every other command, LOGIN included, is answered OK, so any credentials work.
            out = tag + " OK done\r\n";
        }
        if (!sendAll(fd, out))
            return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Prints the password in the form viv::scramblePassword returns, and serves nothing.
    if (argc == 3 && std::string(argv[1]) == "--scramble") {
        std::printf("%s\n", viv::scramblePassword(argv[2]).c_str());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: hostile_mail_server top40|untagged|stat10m|exists10m PORT-FILE\n");
        return 2;
    }
    std::string mode = argv[1];
    bool pop3 = mode == "top40" || mode == "stat10m";
    if (!pop3 && mode != "untagged" && mode != "exists10m") {
        std::fprintf(stderr, "unknown case %s\n", mode.c_str());
        return 2;
    }
    // Writes to a client that has gone then end in an error return instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Loopback only. The port is left at 0, so the kernel picks a free one, which getsockname
    // reads back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 4) != 0) {
        std::perror("listen");
        return 1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    {
        // Writes to PORT-FILE.tmp and renames it in the same directory, so a reader polling
        // PORT-FILE finds either nothing or the whole number.
        std::ofstream f(std::string(argv[2]) + ".tmp");
        f << ntohs(addr.sin_port) << "\n";
    }
    std::rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]);
    // One connection at a time: a second client waits in the listen backlog of 4 until the first
    // ends, and a failed accept is simply retried.
    for (;;) {
        int fd = ::accept(s, nullptr, nullptr);
        if (fd < 0)
            continue;
        if (pop3)
            servePop3(fd, mode);
        else
            serveImap(fd, mode);
        ::close(fd);
    }
}
