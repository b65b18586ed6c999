// "murex --check-once" as a process against Dovecot and against servers that
// fail in the ways users meet: its output lines, exit status and the reason
// on stderr.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <thread>

#include "base/Strings.h"
#include "checker/AccountStore.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "testing/DovecotServer.h"

namespace viv {
namespace {

// exit stays -1 until the child is reaped. It then holds the exit code, or 128 plus the signal
// number.
struct MurexRun {
    int exit = -1;
    std::string out;
    std::string err;
};

// Runs murex with its data in `home`, output to files (never a pipe).
MurexRun runMurex(const std::vector<std::string>& args, const std::string& home, const std::string& caFile) {
    // Both files live in `home`, so each run overwrites the previous run's output.
    std::string outPath = home + "/murex.out", errPath = home + "/murex.err";
    pid_t pid = ::fork();
    // The child process: it points stdout and stderr at the files, sets its environment and
    // replaces itself with murex.
    if (pid == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setenv("VIVORIZUD_HOME", home.c_str(), 1);
        // An empty caFile leaves whatever SSL_CERT_FILE the test process inherited.
        if (!caFile.empty())
            ::setenv("SSL_CERT_FILE", caFile.c_str(), 1);
        std::string program = std::string(VIV_BIN_DIR) + "/murex";
        std::vector<char*> argv{program.data()};
        // execv needs non-const char*; the copy keeps the strings alive until the exec.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit leaves without running the test framework's exit
        // handlers in the child, and 127 is the usual code for a program that could not be
        // started.
        _exit(127);
    }
    MurexRun r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by SIGKILL (9), for example, gives 137.
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Each file is read twice, once to test and once to take the text. Anything unreadable counts
    // as empty, capped at 1 MiB.
    r.out = readWholeFile(outPath, 1 << 20).ok() ? *readWholeFile(outPath, 1 << 20) : "";
    r.err = readWholeFile(errPath, 1 << 20).ok() ? *readWholeFile(errPath, 1 << 20) : "";
    return r;
}

// waitSeconds of 10 is what the "no reply for 10 s" reason in the transport test reflects.
MailAccount account(const std::string& name, AccountKind kind, const std::string& host, int port, bool tls,
                    const std::string& user, const std::string& password) {
    MailAccount a;
    a.kind = kind;
    a.name = name;
    a.server = host;
    a.port = port;
    a.useSsl = tls;
    a.user = user;
    a.password = password;
    a.intervalMinutes = 5;
    a.waitSeconds = 10;
    return a;
}

// MailCheckType defaults to 2, which lists every row; 0 and 1 are tried in
// MailCheckTypeChoosesTheRows. The ASSERTs return only from this helper on failure.
void writeSettings(const std::string& home, const std::vector<MailAccount>& accounts, int mailCheckType = 2) {
    ProfileFile settings(accountFilesIn(home).settings);
    ASSERT_TRUE(settings.writeInt("SETTING", "MailCheckType", mailCheckType).ok());
    AccountList list;
    for (const auto& a : accounts) list.add(a);
    // POP3 and IMAP accounts are saved separately, kind by kind, into the same settings file.
    for (AccountKind k : {AccountKind::Pop3, AccountKind::Imap})
        ASSERT_TRUE(saveAccountsOfKind(settings, list, k, {}).saved.ok());
}

std::string fixture(const std::string& name) {
    auto r = readWholeFile(std::string(VIV_TEST_DATA) + "/mails/" + name, 1 << 20);
    return r ? *r : std::string();
}

// Every test gets its own Dovecot instance holding the same five mails, and a fresh home folder.
class CheckOnceDovecot : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server_.start(&error)) << error;
        for (const char* f :
             {"plain.eml", "attachment.eml", "encoded-words.eml", "spam.eml", "received-date.eml"})
            server_.addMail(fixture(f));
    }
    // The TLS flag chooses both the port and the account's useSsl.
    MailAccount pop3(const std::string& name, bool tls = false) {
        return account(name, AccountKind::Pop3, "127.0.0.1", tls ? server_.pop3sPort() : server_.pop3Port(),
                       tls, server_.user(), server_.password());
    }
    MailAccount imap(const std::string& name, bool tls = false) {
        return account(name, AccountKind::Imap, "127.0.0.1", tls ? server_.imapsPort() : server_.imapPort(),
                       tls, server_.user(), server_.password());
    }
    testing::DovecotServer server_;
    TempDir home_;
};

// Tab-separated rows, each starting with a tab, then the state, sender, subject, date and a
// number, in the order murex prints them.
const char* kRowsNew =
    "\tnew\tCarol <carol@example.org>\tNo date header\t2024.03.09\t238\n"
    "\tnew\tDeals <deals@example.net>\tBig SALE today only\t2024.03.08\t171\n"
    "\tnew\tJörg Müller <joerg@example.org>\tGrüße aus Köln\t2024.03.07\t272\n"
    "\tnew+att\tBob <bob@example.org>\tThe report\t2024.03.06\t491\n"
    "\tnew\t\"Alice Example\" <alice@example.org>\tLunch on Friday\t2024.03.05\t254\n";

// Matches a status line such as "Pop box: 5 new mails. (3:07 pm)". The name is inserted unescaped,
// so it must contain no regex special characters.
std::string statusPattern(const std::string& name, const std::string& status) {
    return name + ": " + status + " \\((1[0-2]|[0-9]):[0-5][0-9] (am|pm)\\)\n";
}

// The first run marks everything seen. The second run names one mailbox in different letter case,
// and only that account is printed.
TEST_F(CheckOnceDovecot, ListsNewThenSeenForEveryAccountInListOrder) {
    writeSettings(home_.path(), {pop3("Pop box"), imap("Imap box", true)});
    MurexRun first = runMurex({"--check-once"}, home_.path(), server_.caFile());
    ASSERT_EQ(first.exit, 0) << first.out << first.err;
    EXPECT_EQ(first.err, "");
    std::string rows = kRowsNew;
    EXPECT_TRUE(
        std::regex_match(first.out, std::regex(statusPattern("Pop box", "5 new mails\\.") +
                                               std::regex_replace(rows, std::regex("[.()+\"]"), "\\$&") +
                                               statusPattern("Imap box", "5 new mails\\.") +
                                               std::regex_replace(rows, std::regex("[.()+\"]"), "\\$&"))))
        << first.out;

    MurexRun second = runMurex({"--check-once", "imap BOX"}, home_.path(), server_.caFile());
    ASSERT_EQ(second.exit, 0) << second.out << second.err;
    // Also turns "\tnew+att" into "\tseen+att".
    std::string seen = std::regex_replace(rows, std::regex("\tnew"), "\tseen");
    EXPECT_TRUE(
        std::regex_match(second.out, std::regex(statusPattern("Imap box", "No new mail\\.") +
                                                std::regex_replace(seen, std::regex("[.()+\"]"), "\\$&"))))
        << second.out;
}

// Type 0 prints only the status line. Type 1, after one more mail arrives, prints only the row of
// that new mail, since the first five were seen by the first run.
TEST_F(CheckOnceDovecot, MailCheckTypeChoosesTheRows) {
    writeSettings(home_.path(), {pop3("Box")}, 0);
    MurexRun countOnly = runMurex({"--check-once"}, home_.path(), "");
    ASSERT_EQ(countOnly.exit, 0) << countOnly.err;
    EXPECT_TRUE(std::regex_match(countOnly.out, std::regex(statusPattern("Box", "5 new mails\\."))))
        << countOnly.out;

    writeSettings(home_.path(), {pop3("Box")}, 1);
    server_.addMail(fixture("plain.eml"));
    MurexRun newOnly = runMurex({"--check-once"}, home_.path(), "");
    ASSERT_EQ(newOnly.exit, 0) << newOnly.err;
    EXPECT_TRUE(std::regex_match(
        newOnly.out,
        std::regex(statusPattern("Box", "1 new mails\\.") +
                   "\tnew\t\"Alice Example\" <alice@example\\.org>\tLunch on Friday\t2024\\.03\\.05\t254\n")))
        << newOnly.out;
}

// POP3 and IMAP rejections are worded differently on stdout. The server's own reply goes to
// stderr, and the exact comparisons show that neither stream contains the password.
TEST_F(CheckOnceDovecot, RejectedPasswordShowsTheServersTextWithoutThePassword) {
    MailAccount a = pop3("Box");
    a.password = "wrong-Secret-77";
    MailAccount b = imap("Other");
    b.password = "wrong-Secret-77";
    writeSettings(home_.path(), {a, b});
    MurexRun r = runMurex({"--check-once"}, home_.path(), "");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "Box: Incorrect password.\nOther: Incorrect user ID.\n");
    EXPECT_EQ(r.err,
              "Box: -ERR [AUTH] Authentication failed.\n"
              "Other: A001 NO [AUTHENTICATIONFAILED] Authentication failed.\n");
    EXPECT_EQ(r.out.find("wrong-Secret"), std::string::npos);
}

// The first run is refused even though caFile is passed, because the server's certificate is
// self-signed. With acceptCert set, the same account connects and finds no mail, since none was
// added.
TEST(CheckOnceCertificates, SelfSignedRefusedWithAReasonAndAcceptedByAcceptCert) {
    testing::DovecotServer::Options options;
    options.selfSigned = true;
    testing::DovecotServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    TempDir home;
    MailAccount a = account("Tls", AccountKind::Imap, "127.0.0.1", server.imapsPort(), true, server.user(),
                            server.password());
    writeSettings(home.path(), {a});
    MurexRun refused = runMurex({"--check-once"}, home.path(), server.caFile());
    EXPECT_EQ(refused.exit, 1);
    EXPECT_EQ(refused.out, "Tls: Could not connect.\n");
    EXPECT_EQ(refused.err, "Tls: certificate not trusted: self-signed certificate (127.0.0.1)\n");

    a.acceptCert = true;
    writeSettings(home.path(), {a});
    MurexRun accepted = runMurex({"--check-once"}, home.path(), server.caFile());
    EXPECT_EQ(accepted.exit, 0) << accepted.err;
    EXPECT_TRUE(std::regex_match(accepted.out, std::regex(statusPattern("Tls", "No new mail\\."))))
        << accepted.out;
}

// A loopback server that accepts one connection and does what it is told.
class FakeServer {
  public:
    // Binding to port 0 lets the kernel choose a free loopback port, which getsockname reads back.
    explicit FakeServer(std::string greeting, bool closeAfter) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The thread accepts one client, sends the greeting if there is one, and then closes at
        // once or, when closeAfter is false, holds the connection open until the destructor.
        thread_ = std::thread([this, greeting, closeAfter] {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            if (!greeting.empty())
                (void)::send(c, greeting.data(), greeting.size(), MSG_NOSIGNAL);
            while (!closeAfter && !done_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(c);
        });
    }
    ~FakeServer() {
        // shutdown on the listening socket also ends an accept() that is still waiting, so join
        // returns even if no client ever came.
        done_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

  private:
    int fd_;
    int port_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Four accounts, each failing in a different way, all checked in one run. Each failure is a short
// reason on stdout and a detailed one on stderr, in list order.
TEST(CheckOnceReasons, TransportFailuresInPlainWords) {
    TempDir home;
    // Port 1 has no listener here and no test binds it; a port freed just now could be taken by a
    // server of a test running beside this one.
    const int closedPort = 1;
    FakeServer closing("+OK hello\r\n", true);
    FakeServer silent("", false);
    // The unresolvable name has a 64-byte label, which the resolver refuses without sending a
    // query, so nothing leaves this machine.
    const std::string unresolvable = std::string(64, 'x') + ".invalid";
    writeSettings(home.path(),
                  {account("Refused", AccountKind::Pop3, "127.0.0.1", closedPort, false, "u", "p"),
                   account("Nameless", AccountKind::Pop3, unresolvable, 110, false, "u", "p"),
                   account("Closing", AccountKind::Pop3, "127.0.0.1", closing.port(), false, "u", "p"),
                   account("Silent", AccountKind::Imap, "127.0.0.1", silent.port(), false, "u", "p")});
    MurexRun r = runMurex({"--check-once"}, home.path(), "");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out,
              "Refused: Could not connect.\n"
              "Nameless: Could not connect.\n"
              "Closing: Incorrect user ID.\n"
              "Silent: Could not connect.\n");
    EXPECT_EQ(r.err, "Refused: connection refused (127.0.0.1:" + std::to_string(closedPort) +
                         ")\n"
                         "Nameless: name not found (" +
                         unresolvable +
                         ")\n"
                         "Closing: connection closed by the server\n"
                         "Silent: no reply for 10 s\n");
}

// An unknown mailbox name is a usage error: exit code 2, nothing on stdout and no connection
// attempt reported.
TEST(CheckOnceUsage, UnknownMailboxIsAUsageError) {
    TempDir home;
    writeSettings(home.path(), {account("Known", AccountKind::Pop3, "127.0.0.1", 1, false, "u", "p")});
    MurexRun r = runMurex({"--check-once", "Unknown"}, home.path(), "");
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "murex: no such mailbox: Unknown\n");
}

}  // namespace
}  // namespace viv
