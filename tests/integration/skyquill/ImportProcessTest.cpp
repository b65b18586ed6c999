// "skyquill UPDATEMAILBOX" and "murex --list" as processes: their exit status
// tells a failure from a success, and an import killed at any moment leaves
// every downloaded mail in the Inbox exactly once after the next run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "composer/HeadlessRuns.h"
#include "platform/Files.h"
#include "store/AppendEmlFile.h"
#include "store/MailboxPaths.h"
#include "store/PairLock.h"
#include "testing/TempDir.h"

namespace viv {
namespace {

// Starts VIV_BIN_DIR/<program> with its program folder in `home`, standard
// output and error into files there.
pid_t start(const std::string& program, const std::vector<std::string>& args, const TempDir& home) {
    std::string path = std::string(VIV_BIN_DIR) + "/" + program;
    std::string outPath = home.file(program + ".out"), errPath = home.file(program + ".err");
    std::string homeVar = "VIVORIZUD_HOME=" + home.path();
    std::string runtimeVar = "XDG_RUNTIME_DIR=" + home.file("rt");
    ::mkdir(home.file("rt").c_str(), 0700);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::putenv(homeVar.data());
        ::putenv(runtimeVar.data());
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{path.data()};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Exit status, or 128 + signal.
int waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Finished {
    int status;
    std::string err;
};

Finished run(const std::string& program, const std::vector<std::string>& args, const TempDir& home) {
    int status = waitFor(start(program, args, home));
    return {status, home.read(program + ".err")};
}

int32_t le32(const std::string& b, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
    return static_cast<int32_t>(u);
}

// How often each subject is in the Inbox, read from the file layout; a record
// whose data does not hold its own subject counts as "<bad record>".
std::map<std::string, int> inboxSubjectCounts(const TempDir& home) {
    std::string index = home.read("hinbox.hdx");
    std::string data = home.read("hinbox.hdb");
    std::map<std::string, int> out;
    if (index.size() < 16)
        return out;
    int32_t count = le32(index, 0);
    for (int32_t i = 0; i < count && 16 + (static_cast<size_t>(i) + 1) * 240 <= index.size(); ++i) {
        size_t at = 16 + static_cast<size_t>(i) * 240;
        std::string subject = index.substr(at + 124, 100);
        subject = subject.substr(0, subject.find('\0'));
        int32_t offset = le32(index, at + 228), size = le32(index, at + 232);
        bool inData = offset >= 0 && size >= 0 && static_cast<size_t>(offset) + size <= data.size() &&
                      data.substr(offset, size).find("Subject: " + subject + "\r\n") != std::string::npos;
        ++out[inData ? subject : "<bad record>"];
    }
    return out;
}

std::string mail(const std::string& subject) {
    return "From: Ann <a@x>\r\nSubject: " + subject +
           "\r\nDate: Tue, 3 Mar 2020 10:20:30 +0000\r\n\r\nbody\r\n";
}

size_t downloadsIn(const TempDir& home) {
    size_t n = 0;
    for (int i = 0; i < 100000; ++i) n += fileExists(home.file("dwnld" + std::to_string(i) + ".eml"));
    return n;
}

TEST(ImportProcess, UpdateMailboxKilledAtVariedMomentsImportsEachMailOnce) {
    constexpr int kMails = 3000;
    constexpr int kRounds = 10;
    auto writeDownloads = [](const TempDir& home, const std::string& tag) {
        for (int i = 0; i < kMails; ++i)
            home.write("dwnld" + std::to_string(i) + ".eml", mail(tag + " " + std::to_string(i)));
    };
    // How long one uninterrupted import of the batch takes here, so that the
    // kills below spread over the whole of it.
    TempDir scratch;
    writeDownloads(scratch, "timing");
    auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(run("skyquill", {"UPDATEMAILBOX"}, scratch).status, 0);
    auto took = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(inboxSubjectCounts(scratch).size(), static_cast<size_t>(kMails));

    TempDir home;
    int killed = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::string tag = "round " + std::to_string(round);
        writeDownloads(home, tag);
        // Killed once at a moment that moves through the import from round
        // to round, again a little later in the run that settles it, then
        // run to its end.
        for (auto delay : {took * (round + 1) / (kRounds + 1), took / 3}) {
            pid_t pid = start("skyquill", {"UPDATEMAILBOX"}, home);
            std::this_thread::sleep_for(delay);
            ::kill(pid, SIGKILL);
            killed += waitFor(pid) == 128 + SIGKILL;
        }
        Finished last = run("skyquill", {"UPDATEMAILBOX"}, home);
        ASSERT_EQ(last.status, 0) << last.err;
        EXPECT_EQ(downloadsIn(home), 0u) << tag;
    }
    EXPECT_GT(killed, 0) << "no run was killed while importing";
    std::map<std::string, int> counts = inboxSubjectCounts(home);
    EXPECT_EQ(counts.count("<bad record>"), 0u);
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kMails; ++i) {
            auto it = counts.find("round " + std::to_string(round) + " " + std::to_string(i));
            int n = it == counts.end() ? 0 : it->second;
            if (n != 1 && ++wrong <= 5)
                ADD_FAILURE() << "round " << round << " mail " << i << " is in the Inbox " << n << " times";
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(counts.size(), static_cast<size_t>(kRounds * kMails));
}

// A pair whose index names itself a mailbox but whose data goes up to just
// below the 2 GB offset limit (a sparse file).
void fullInbox(const TempDir& home) {
    home.write("hinbox.hdx", std::string("\0\0\0\0MailboxFile\0", 16));
    int fd = ::open(home.file("hinbox.hdb").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::ftruncate(fd, INT32_MAX - 10), 0);
    ::close(fd);
}

TEST(ImportProcess, UpdateMailboxFailureExitsOneWithTheReason) {
    struct Case {
        const char* what;
        void (*prepare)(const TempDir& home);
        std::string err;  // the start of standard error
    };
    const Case cases[] = {
        {"not a mailbox", [](const TempDir& h) { h.write("hinbox.hdx", "a text file, no magic"); },
         std::string(store::kNotAMailbox) + "\n"},
        {"symlinked index",
         [](const TempDir& h) {
             ASSERT_TRUE(store::AppendEmlFile(h.file("elsewhere.hdx"), h.write("m.eml", mail("m"))));
             ASSERT_EQ(::symlink(h.file("elsewhere.hdx").c_str(), h.file("hinbox.hdx").c_str()), 0);
         },
         "cannot open "},
        {"symlinked data file",
         [](const TempDir& h) {
             ASSERT_TRUE(store::AppendEmlFile(h.file("elsewhere.hdx"), h.write("m.eml", mail("m"))));
             h.write("hinbox.hdx", std::string("\0\0\0\0MailboxFile\0", 16));
             ASSERT_EQ(::symlink(h.file("elsewhere.hdb").c_str(), h.file("hinbox.hdb").c_str()), 0);
         },
         "cannot open "},
        {"full", fullInbox, "The mailbox is full"},
        {"negative count",
         [](const TempDir& h) { h.write("hinbox.hdx", std::string("\xff\xff\xff\xffMailboxFile\0", 16)); },
         std::string(store::kDamagedMailbox) + "\n"},
    };
    for (const auto& c : cases) {
        TempDir home;
        c.prepare(home);
        home.write("dwnld1.eml", mail("waiting"));
        Finished r = run("skyquill", {"UPDATEMAILBOX"}, home);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.what << ": " << r.err;
        EXPECT_EQ(home.read("dwnld1.eml"), mail("waiting")) << c.what;
    }
}

TEST(ImportProcess, UpdateMailboxSucceedsWithZero) {
    TempDir home;
    home.write("dwnld1.eml", mail("one"));
    Finished r = run("skyquill", {"UPDATEMAILBOX"}, home);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(inboxSubjectCounts(home), (std::map<std::string, int>{{"one", 1}}));
    // Nothing left to import is a success too.
    r = run("skyquill", {"UPDATEMAILBOX"}, home);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// The lock is held by this process; the program would wait its full time,
// so the run is made in-process with a short wait.
TEST(ImportProcess, UpdateMailboxThatCannotLockTheInboxFails) {
    TempDir home;
    home.write("dwnld1.eml", mail("one"));
    store::PairLock held(home.file("hinbox.hdx"));
    ASSERT_TRUE(held.locked());
    composer::UpdateMailboxResult r = composer::runUpdateMailbox(home.path(), 100);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "The Inbox is in use; the downloaded mails stay for the next import.\n");
    EXPECT_TRUE(fileExists(home.file("dwnld1.eml")));
}

TEST(ImportProcess, MurexListOnUnreadableSettingsExitsTwoWithTheReason) {
    struct Case {
        const char* what;
        void (*prepare)(const TempDir& home);
        const char* reason;
    };
    const Case cases[] = {
        {"a folder", [](const TempDir& h) { ASSERT_EQ(::mkdir(h.file("murex.ini").c_str(), 0700), 0); },
         "not a regular file"},
        {"over the size limit",
         [](const TempDir& h) {
             int fd = ::open(h.file("murex.ini").c_str(), O_WRONLY | O_CREAT, 0600);
             ASSERT_EQ(::ftruncate(fd, (256 << 20) + 1), 0);
             ::close(fd);
         },
         "file too large"},
    };
    for (const auto& c : cases) {
        TempDir home;
        c.prepare(home);
        Finished r = run("murex", {"--list"}, home);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.err, "murex: cannot read " + home.file("murex.ini") + ": " + c.reason + "\n") << c.what;
        EXPECT_EQ(home.read("murex.out"), "") << c.what;
    }
}

}  // namespace
}  // namespace viv
