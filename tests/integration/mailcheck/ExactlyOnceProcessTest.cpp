// "murex --check-once" as processes against Dovecot, counting what reaches
// the local store: killed with SIGKILL again and again in the middle of
// downloading, and run twice at once on one program folder. Every mail must
// be kept exactly once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "base/Strings.h"
#include "checker/AccountCheckLock.h"
#include "checker/AccountStore.h"
#include "platform/FileLock.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "testing/DovecotServer.h"

namespace viv {
namespace {

constexpr int kMails = 20;

// murex copied into a folder of its own: with no composer program beside it
// the downloads stay where the test can count them.
std::string lonelyMurex(const TempDir& bin) {
    // The copy goes into bin as "murex", replacing any earlier copy. owner_all gives the owner
    // execute permission, so execl in startMurex can run it.
    std::string copy = bin.file("murex");
    std::filesystem::copy_file(std::string(VIV_BIN_DIR) + "/murex", copy,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    return copy;
}

pid_t startMurex(const std::string& program, const std::string& home, int index) {
    std::string outPath = home + format("/murex%d.out", index),
                errPath = home + format("/murex%d.err", index);
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setenv("VIVORIZUD_HOME", home.c_str(), 1);
        ::execl(program.c_str(), program.c_str(), "--check-once", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves the parent's atexit handlers unrun in the
        // forked copy, and 127 is what waitExit then reports.
        _exit(127);
    }
    return pid;
}

// Blocks until the child ends. A normal exit gives its exit status; a signal gives 128 plus the
// signal number, so a run killed with SIGKILL returns 128 + 9 = 137.
int waitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Used as the failure message for exit checks. An unreadable or missing file gives an empty string
// rather than a failure.
std::string errorOf(const std::string& home, int index) {
    auto r = readWholeFile(home + format("/murex%d.err", index), 1 << 20);
    return r ? *r : std::string();
}

// Counts names in home that start with "dwnld" and end with ".eml"; each match adds 1 through the
// bool. With the error_code overload, a missing folder counts 0 instead of throwing.
int downloadFiles(const std::string& home) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(home, ec)) {
        std::string name = e.path().filename().string();
        n += name.starts_with("dwnld") && name.ends_with(".eml");
    }
    return n;
}

// How many stored files hold each generated mail ("Subject: Message <i>").
std::map<int, int> copiesPerMail(const std::string& home) {
    std::map<int, int> copies;
    // The match needs the CRLF line ending. A stored "Subject: Message 7\r\n" adds one to
    // copies[7]; files with no such line go under key 0.
    static const std::regex subject("Subject: Message ([0-9]+)\r\n");
    for (const auto& e : std::filesystem::directory_iterator(home)) {
        std::string name = e.path().filename().string();
        if (!name.starts_with("dwnld") || !name.ends_with(".eml"))
            continue;
        auto text = readWholeFile(e.path().string(), 1 << 20);
        std::smatch m;
        if (text && std::regex_search(*text, m, subject))
            ++copies[std::stoi(m[1].str())];
        else
            ++copies[0];  // a file that is not one of the mails, or is damaged
    }
    return copies;
}

// Keys 1 to kMails, each mapped to 1, with no key 0. A lost mail, a second copy or a stray file
// each make copiesPerMail differ from this.
std::map<int, int> eachOnce() {
    std::map<int, int> once;
    for (int i = 1; i <= kMails; ++i) once[i] = 1;
    return once;
}

// name becomes the test-name suffix and the printed parameter. kind picks the protocol and so the
// server port in writeSettings.
struct Proto {
    const char* name;
    AccountKind kind;
};

void PrintTo(const Proto& p, std::ostream* os) {
    *os << p.name;
}

// Each test gets a new Dovecot holding kMails generated mails, an empty program folder home_, and
// its own murex copy in bin_.
class ExactlyOnce : public ::testing::TestWithParam<Proto> {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server_.start(&error)) << error;
        server_.addGeneratedMails(kMails);
        murex_ = lonelyMurex(bin_);
    }
    // Writes the SETTING values first, then one account that points at the local server on the
    // port for the parameter's protocol. A failed ASSERT here returns only from this helper, not
    // from the calling test.
    void writeSettings(bool deleteFromServer, int waitSeconds = 10) {
        ProfileFile settings(accountFilesIn(home_.path()).settings);
        ASSERT_TRUE(settings.writeInt("SETTING", "MailCheckType", 2).ok());
        ASSERT_TRUE(settings.writeInt("SETTING", "DownloadMailbox", 1).ok());
        ASSERT_TRUE(settings.writeInt("SETTING", "DeleteServer", deleteFromServer ? 1 : 0).ok());
        ASSERT_TRUE(settings.writeInt("SETTING", "Pop3ItemLimit", 0).ok());
        MailAccount a;
        a.kind = GetParam().kind;
        a.name = "Box";
        a.server = "127.0.0.1";
        a.port = a.kind == AccountKind::Pop3 ? server_.pop3Port() : server_.imapPort();
        a.user = server_.user();
        a.password = server_.password();
        a.intervalMinutes = 5;
        a.waitSeconds = waitSeconds;
        AccountList list;
        list.add(a);
        ASSERT_TRUE(saveAccountsOfKind(settings, list, a.kind, {}).saved.ok());
    }

    testing::DovecotServer server_;
    TempDir home_;
    TempDir bin_;
    std::string murex_;
};

// Up to 15 rounds each start murex, wait for 1 to 3 more download files, and then kill it. A final
// uninterrupted run must finish the rest, leaving each mail stored once and none left on the
// server.
TEST_P(ExactlyOnce, KilledAgainAndAgainWhileDownloadingKeepsEveryMailOnce) {
    writeSettings(true);
    int kills = 0;
    for (int round = 0; round < 15; ++round) {
        const int before = downloadFiles(home_.path());
        // round % 3 + 1 more files than before: for example, round 4 with 6 files already stored
        // waits for 6 + 1 + 1 = 8.
        const int target = before + 1 + round % 3;
        pid_t pid = startMurex(murex_, home_.path(), round);
        bool exited = false;
        // Caps each round's wait at 20 seconds so that a run that stalls cannot hold the test
        // forever.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (downloadFiles(home_.path()) < target && std::chrono::steady_clock::now() < deadline) {
            // A run that ended by itself is reaped here, so it is neither killed nor counted. This
            // means everything was already downloaded.
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (exited)
            break;  // nothing left to download
        // Land in a different step of the next mail each round.
        std::this_thread::sleep_for(std::chrono::microseconds(round % 5 * 400));
        ::kill(pid, SIGKILL);
        // Reaps the killed child before the next round counts files and starts another run.
        waitExit(pid);
        ++kills;
    }
    // Fewer than 5 kills would mean the interrupted case was hardly exercised.
    EXPECT_GE(kills, 5) << "the checks ended before they could be killed";
    // Index 99 keeps this run's output apart from the rounds' files, which use indexes 0 to 14.
    pid_t last = startMurex(murex_, home_.path(), 99);
    EXPECT_EQ(waitExit(last), 0) << errorOf(home_.path(), 99);
    EXPECT_EQ(copiesPerMail(home_.path()), eachOnce());
    // Every mail left the server once it was kept.
    EXPECT_EQ(server_.mailFiles(), std::vector<std::string>{});
}

// Both runs start on the same program folder with server deletion off, so both see all 20 mails.
// Both must exit 0, and the store must still hold each mail exactly once.
TEST_P(ExactlyOnce, TwoChecksAtOnceKeepEveryMailOnce) {
    writeSettings(false);
    pid_t first = startMurex(murex_, home_.path(), 1);
    pid_t second = startMurex(murex_, home_.path(), 2);
    EXPECT_EQ(waitExit(first), 0) << errorOf(home_.path(), 1);
    EXPECT_EQ(waitExit(second), 0) << errorOf(home_.path(), 2);
    EXPECT_EQ(copiesPerMail(home_.path()), eachOnce());
}

// Runs every TEST_P once over POP3 and once over IMAP. The lambda uses the parameter's name as the
// test-name suffix.
INSTANTIATE_TEST_SUITE_P(Protocols, ExactlyOnce,
                         ::testing::Values(Proto{"pop3", AccountKind::Pop3},
                                           Proto{"imap", AccountKind::Imap}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// No server is started. The test takes the account's check lock itself, at the key built from home
// and the account's uidlSection, and keeps it for the whole test. murex must then exit 1 and print
// the shown message on standard error.
TEST(ExactlyOnceLock, ACheckHeldUpByAnotherProcessSaysSo) {
    TempDir home, bin;
    std::string murex = lonelyMurex(bin);
    ProfileFile settings(accountFilesIn(home.path()).settings);
    MailAccount a;
    a.kind = AccountKind::Pop3;
    a.name = "Box";
    a.server = "127.0.0.1";
    a.port = 1;  // never reached: the lock comes first
    a.user = "u";
    a.password = "p";
    a.intervalMinutes = 5;
    a.waitSeconds = 1;
    AccountList list;
    list.add(a);
    ASSERT_TRUE(saveAccountsOfKind(settings, list, a.kind, {}).saved.ok());
    FileLock held(AccountCheckLock::lockKey(home.path(), a.uidlSection()), FileLock::Mode::Try);
    ASSERT_TRUE(held.locked());
    pid_t pid = startMurex(murex, home.path(), 1);
    EXPECT_EQ(waitExit(pid), 1);
    EXPECT_EQ(errorOf(home.path(), 1), "Box: Box is being checked by another process\n");
}

}  // namespace
}  // namespace viv
