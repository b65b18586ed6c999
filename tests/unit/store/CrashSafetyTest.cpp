// Ends a child process just before each write of an import, a compaction and
// a move, then checks in the parent that every mail is still somewhere (and,
// for the import run again, there exactly once).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

#include "StoreTestSupport.h"
#include "platform/Files.h"
#include "store/AppendEmlFile.h"
#include "store/CompactMailbox.h"
#include "store/DeleteMails.h"
#include "store/FaultPoint.h"
#include "store/ImportDownloads.h"
#include "store/MailboxInfo.h"
#include "store/MoveMails.h"

namespace viv::store {
namespace {

constexpr int kKilled = 77;

// Runs `op` in a child that dies before its n-th write. True when it died
// there, false when the operation finished with fewer writes.
bool runKilledAt(long n, const std::function<void()>& op) {
    pid_t pid = ::fork();
    if (pid == 0) {
        armFaultPoint(n, kKilled);
        op();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status) == kKilled;
}

// Mail texts stored live in a pair, after the opening that repairs an
// interrupted compaction.
std::multiset<std::string> stored(const TempDir& dir, const std::string& stem) {
    EXPECT_TRUE(readMailList(dir.file(stem + ".hdx")));
    std::multiset<std::string> out;
    for (auto& m : test::liveMails(dir, stem)) {
        EXPECT_NE(m.second, "<out of range>") << stem << " record " << m.first;
        out.insert(m.second);
    }
    return out;
}

std::vector<std::string> mails() {
    std::vector<std::string> out;
    for (int i = 0; i < 4; ++i) {
        out.push_back(test::mailText("mail " + std::to_string(i), "x@y", std::string(70000 + i, 'a' + i)));
    }
    return out;
}

TEST(CrashSafety, ImportLosesNoMail) {
    long n = 1;
    for (;; ++n) {
        TempDir dir;
        auto all = mails();
        ASSERT_TRUE(AppendEmlFile(dir.file("hinbox.hdx"), dir.write("old.eml", all[0])));
        for (int i = 1; i < 4; ++i) dir.write("dwnld" + std::to_string(i) + ".eml", all[i]);
        bool killed = runKilledAt(n, [&] { (void)importDownloads(dir.path()); });
        std::multiset<std::string> found = stored(dir, "hinbox");
        for (int i = 1; i < 4; ++i) {
            std::string left = dir.file("dwnld" + std::to_string(i) + ".eml");
            if (fileExists(left))
                found.insert(dir.read("dwnld" + std::to_string(i) + ".eml"));
        }
        for (const auto& m : all) EXPECT_GE(found.count(m), 1u) << "write " << n;
        if (!killed) {
            EXPECT_EQ(found.size(), 4u) << "a finished import stores each mail once";
            break;
        }
    }
    EXPECT_GT(n, 5) << "the import passed through its writes";
}

// The downloads of an import, in the program folder beside an Inbox holding
// one older mail.
std::vector<std::string> prepareImport(TempDir& dir, const std::vector<std::string>& all) {
    EXPECT_TRUE(AppendEmlFile(dir.file("hinbox.hdx"), dir.write("old.eml", all[0])));
    ::unlink(dir.file("old.eml").c_str());
    for (size_t i = 1; i < all.size(); ++i) dir.write("dwnld" + std::to_string(i) + ".eml", all[i]);
    return all;
}

// After the import finished, every mail is in the Inbox exactly once and
// nothing of the import is left behind.
void expectEachMailOnce(const TempDir& dir, const std::vector<std::string>& all, const std::string& where) {
    std::multiset<std::string> found = stored(dir, "hinbox");
    for (const auto& m : all) EXPECT_EQ(found.count(m), 1u) << where << ", mail of " << m.size() << " bytes";
    EXPECT_EQ(found.size(), all.size()) << where;
    EXPECT_TRUE(downloadedMailFiles(dir.path()).empty()) << where;
    EXPECT_FALSE(fileExists(dir.file("hinbox.hdx.import"))) << where;
    EXPECT_FALSE(fileExists(dir.file("hinbox.hdx.import.tmp"))) << where;
}

TEST(CrashSafety, ImportKilledAnywhereThenRunAgainStoresEachMailOnce) {
    long n = 1;
    for (;; ++n) {
        TempDir dir;
        auto all = prepareImport(dir, mails());
        bool killed = runKilledAt(n, [&] { (void)importDownloads(dir.path()); });
        ImportResult again = importDownloads(dir.path());
        EXPECT_EQ(again.error, "") << "write " << n;
        expectEachMailOnce(dir, all, "killed before write " + std::to_string(n));
        if (!killed)
            break;
    }
    EXPECT_GT(n, 10) << "the import passed through its writes";
}

// The run after a kill is killed too, at each of its own writes: settling a
// note left by the first run must itself survive a kill.
TEST(CrashSafety, ImportKilledTwiceThenRunAgainStoresEachMailOnce) {
    std::vector<std::string> small;
    for (int i = 0; i < 3; ++i) small.push_back(test::mailText("small " + std::to_string(i)));
    long n = 1;
    for (;; ++n) {
        bool firstKilled = true;
        long m = 1;
        for (;; ++m) {
            TempDir dir;
            auto all = prepareImport(dir, small);
            firstKilled = runKilledAt(n, [&] { (void)importDownloads(dir.path()); });
            // Without a note the next run is a plain import, which the test
            // above already kills everywhere.
            bool noted =
                fileExists(dir.file("hinbox.hdx.import")) || fileExists(dir.file("hinbox.hdx.import.tmp"));
            bool secondKilled = noted && runKilledAt(m, [&] { (void)importDownloads(dir.path()); });
            (void)importDownloads(dir.path());
            expectEachMailOnce(dir, all,
                               "killed before writes " + std::to_string(n) + " and " + std::to_string(m));
            if (!secondKilled || !firstKilled)
                break;
        }
        if (!firstKilled)
            break;
    }
    EXPECT_GT(n, 10);
}

TEST(CrashSafety, CompactionLosesNoMail) {
    long n = 1;
    for (;; ++n) {
        TempDir dir;
        auto all = mails();
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_TRUE(AppendEmlFile(dir.file("box.hdx"), dir.write("m" + std::to_string(i), all[i])));
        }
        ASSERT_EQ(setDeletedFlags(dir.file("box.hdx"), {2}, true), 1);
        bool killed = runKilledAt(n, [&] { (void)compactPair(dir.file("box.hdx")); });
        std::multiset<std::string> expected = {all[0], all[2], all[3]};
        EXPECT_EQ(stored(dir, "box"), expected) << "write " << n;
        if (!killed) {
            EXPECT_EQ(test::readIndex(dir.read("box.hdx")).size(), 3u);
            break;
        }
    }
    EXPECT_GT(n, 5);
}

TEST(CrashSafety, MoveLosesNoMail) {
    long n = 1;
    for (;; ++n) {
        TempDir dir;
        auto all = mails();
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_TRUE(AppendEmlFile(dir.file("box.hdx"), dir.write("m" + std::to_string(i), all[i])));
        }
        ASSERT_TRUE(AppendEmlFile(dir.file("target.hdx"), dir.write("t", "target's own")));
        bool killed = runKilledAt(n, [&] {
            (void)movePairRecords(dir.file("box.hdx"), {1, 3}, dir.file("target.hdx"));
        });
        std::multiset<std::string> source = stored(dir, "box");
        std::multiset<std::string> target = stored(dir, "target");
        EXPECT_EQ(target.count("target's own"), 1u);
        for (const auto& m : all) EXPECT_GE(source.count(m) + target.count(m), 1u) << "write " << n;
        if (!killed) {
            EXPECT_EQ(source, (std::multiset<std::string>{all[1], all[3]}));
            break;
        }
    }
    EXPECT_GT(n, 5);
}

}  // namespace
}  // namespace viv::store
