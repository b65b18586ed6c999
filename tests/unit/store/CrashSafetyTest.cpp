// Ends a child process just before each write of an import, a compaction and
// a move, then checks in the parent that every mail is still somewhere.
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
