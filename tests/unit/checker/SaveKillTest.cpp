// A process killed in the middle of saving leaves the settings file as it was
// before or after one whole save, never a mix of the two.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "checker/AccountStore.h"
#include "testing/TempDir.h"

namespace viv {
namespace {

AccountList accounts(const std::string& prefix, int n) {
    AccountList list;
    for (int i = 0; i < n; ++i) {
        MailAccount a;
        a.kind = AccountKind::Pop3;
        a.name = prefix + std::to_string(i);
        a.server = "mail" + std::to_string(i) + ".test";
        a.user = "user";
        a.password = std::string(50, static_cast<char>('a' + i));
        a.intervalMinutes = 1 + i;
        list.add(a);
    }
    return list;
}

// A file big enough that writing it takes more than one system call.
std::string initialText() {
    std::string text = "[SETTING]\nSHOWWND=0\n";
    for (int i = 0; i < 4000; ++i) text += "; padding line " + std::to_string(i) + " of a settings file\n";
    return text;
}

TEST(SaveKill, FileIsAlwaysOneWholeSave) {
    TempDir dir;
    AccountList a = accounts("alpha", 2), b = accounts("beta", 40);

    // The texts a run of alternate saves can leave.
    std::set<std::string> wholeStates;
    {
        TempDir scratch;
        ProfileFile f(scratch.write("murex.ini", initialText()));
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(saveAccountsOfKind(f, i % 2 ? b : a, AccountKind::Pop3, {}).saved.ok());
            wholeStates.insert(scratch.read("murex.ini"));
        }
    }
    ASSERT_EQ(wholeStates.size(), 2u) << "saving the same list twice gives the same text";

    std::mt19937 rng(12345);
    int seen[2] = {0, 0};
    for (int round = 0; round < 30; ++round) {
        dir.write("murex.ini", initialText());
        int pipeFd[2];
        ASSERT_EQ(::pipe(pipeFd), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFd[0]);
            ::fcntl(pipeFd[1], F_SETFL, O_NONBLOCK);
            ProfileFile f(dir.file("murex.ini"));
            for (int i = 0;; ++i) {
                (void)saveAccountsOfKind(f, i % 2 ? b : a, AccountKind::Pop3, {});
                char done = 1;
                (void)!::write(pipeFd[1], &done, 1);
            }
        }
        ::close(pipeFd[1]);
        // Let it finish at least one save, then kill it at a random moment.
        char c;
        ASSERT_EQ(::read(pipeFd[0], &c, 1), 1);
        ::usleep(std::uniform_int_distribution<int>(0, 8000)(rng));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(pipeFd[0]);

        std::string text = dir.read("murex.ini");
        ASSERT_TRUE(wholeStates.count(text))
            << "round " << round << ": a partial file of " << text.size() << " bytes";
        seen[text.find("alpha0") != std::string::npos ? 0 : 1]++;
        AccountList loaded;
        loadAccounts(ProfileFile(dir.file("murex.ini")).read(), {}, loaded);
        EXPECT_TRUE(loaded.size() == 2 || loaded.size() == 40) << loaded.size();
    }
    RecordProperty("alpha_states", seen[0]);
    RecordProperty("beta_states", seen[1]);
}

}  // namespace
}  // namespace viv
