// "murex --check-once" with webmail accounts, run as the real program against
// the test site.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSite.h"
#include "base/Scramble.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "testing/TempDir.h"
#include "webmail/RuleScramble.h"
#include "webmail/WebmailSession.h"

namespace viv::webmail {
namespace {

// Each test gets a new temporary folder, a running test site, both rules rewritten for that site's
// address, and a murex.ini with two webmail accounts. The bool parameter becomes the UseMsHttp
// setting, so every test runs once per HTTP transport.
class CheckOnceWeb : public ::testing::TestWithParam<bool> {
  protected:
    // The shared certificate folder is made on first use, which also sets SSL_CERT_FILE and clears
    // proxy variables before any site starts. An empty path means mkdtemp or openssl failed, so no
    // site could serve HTTPS.
    static void SetUpTestSuite() { ASSERT_FALSE(viv::testing::sharedCertificateFolder().empty()); }

    void SetUp() override {
        site_ =
            std::make_unique<viv::testing::TestSite>(dir_.path(), viv::testing::sharedCertificateFolder());
        ASSERT_TRUE(site_->running());
        std::string src = std::string(VIV_TEST_DATA) + "/webmail/rules/";
        makeFolders(dir_.file("home/rule"));
        std::string rul = readWholeFile(src + "intpages.rul", 1 << 20).value();
        replaceAllIn(rul, "@BASE@", site_->http());
        ASSERT_TRUE(writeFileAtomically(dir_.file("home/rule/intpages.rul"), rul));
        // The .eru rule is stored scrambled, so it is unscrambled to replace @BASE@ and scrambled
        // again before it is written.
        std::string eru = unscrambleRule(readWholeFile(src + "nextlink.eru", 1 << 20).value());
        replaceAllIn(eru, "@BASE@", site_->https());
        ASSERT_TRUE(writeFileAtomically(dir_.file("home/rule/nextlink.eru"), scrambleRule(eru)));
        ProfileFile ini(dir_.file("home/murex.ini"));
        ASSERT_TRUE(ini.update([&](IniDocument& d) {
            d.setString("SETTING", "UseMsHttp", GetParam() ? "1" : "0");
            // These are baseline values; single tests switch DownloadMailbox on or an account off
            // by rewriting the file before running murex.
            d.setString("SETTING", "WebPageLimit", "0");
            d.setString("SETTING", "DownloadMailbox", "0");
            d.setString("SETTING", "SpamFiler", "0");
            // Entries are indexed 0 and 1 to match COUNT. The names start murex's output lines,
            // and the server types are the rules' module names. The password is stored scrambled.
            d.setString("WEBMAIL", "COUNT", "2");
            const char* names[] = {"Web counter", "Web links"};
            const char* types[] = {"testsite_int", "testsite_next"};
            for (int i = 0; i < 2; ++i) {
                std::string n = std::to_string(i);
                d.setString("WEBMAIL", "MAILBOX" + n, names[i]);
                d.setString("WEBMAIL", "SERVER" + n, types[i]);
                d.setString("WEBMAIL", "USER" + n, "me user");
                d.setString("WEBMAIL", "PASSWORD" + n, scramblePassword("p&ss w"));
                d.setString("WEBMAIL", "CHECK" + n, "1");
            }
        }));
    }

    int checkOnce(const std::string& outName) {
        // The child inherits this variable through environ at spawn time. Unsetting it afterwards
        // keeps later tests in the process from seeing this home.
        setenv("VIVORIZUD_HOME", dir_.file("home").c_str(), 1);
        // runQuiet appends stdout and stderr to the file and returns the exit status, or -1 if the
        // spawn failed or the program did not exit normally.
        int rc =
            viv::testing::runQuiet({std::string(VIV_BIN_DIR) + "/murex", "--check-once"}, dir_.file(outName));
        unsetenv("VIVORIZUD_HOME");
        return rc;
    }

    TempDir dir_;
    std::unique_ptr<viv::testing::TestSite> site_;
};

// Of the site's seven mails, five are unread, so the first run reports five per account. The
// second run reports none, and uidl.ini then keeps all seven ids under the mailbox name plus
// "MSGID".
TEST_P(CheckOnceWeb, FirstRunAllNewSecondRunNothingNew) {
    ASSERT_EQ(checkOnce("first.txt"), 0) << dir_.read("first.txt");
    std::string first = dir_.read("first.txt");
    EXPECT_NE(first.find("Web counter: 5 new mails."), std::string::npos) << first;
    EXPECT_NE(first.find("Web links: 5 new mails."), std::string::npos) << first;
    // Output rows are tab-separated: state, sender, subject, then date.
    EXPECT_NE(first.find("\tnew\tSender 7\tTest mail 7\tDec 1\t"), std::string::npos) << first;
    EXPECT_NE(first.find("\tnew+att\tSender 5 <sender5@example.test>\tTest mail 5\tMon, 05 Dec 2026"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("\tseen\tSender 3"), std::string::npos) << first;

    ASSERT_EQ(checkOnce("second.txt"), 0) << dir_.read("second.txt");
    std::string second = dir_.read("second.txt");
    EXPECT_NE(second.find("Web counter: No new mail."), std::string::npos) << second;
    EXPECT_NE(second.find("Web links: No new mail."), std::string::npos) << second;
    EXPECT_EQ(second.find("\tnew"), std::string::npos) << second;
    IniDocument uidl = ProfileFile(dir_.file("home/uidl.ini")).read();
    EXPECT_EQ(uidl.keys("Web counterMSGID").size(), 7u);
    EXPECT_EQ(uidl.keys("Web linksMSGID").size(), 7u);
}

TEST_P(CheckOnceWeb, NewMailIsKeptForTheInboxWhenAsked) {
    ASSERT_TRUE(ProfileFile(dir_.file("home/murex.ini")).writeString("SETTING", "DownloadMailbox", "1"));
    ASSERT_TRUE(ProfileFile(dir_.file("home/murex.ini")).writeString("WEBMAIL", "CHECK1", "0"));
    ASSERT_EQ(checkOnce("out.txt"), 0) << dir_.read("out.txt");
    EXPECT_NE(dir_.read("out.txt").find("Web counter: 5 new mails."), std::string::npos)
        << dir_.read("out.txt");
    EXPECT_EQ(dir_.read("out.txt").find("Web links"), std::string::npos);  // CHECK off
    // The five mails wait as dwnld files, or the composer (when built beside
    // murex) has already moved them into the Inbox.
    int files = 0;
    // Six names are checked for five mails, so a sixth download file would make the count 6 and
    // fail the test.
    for (int i = 1; i <= 6; ++i)
        files += fileExists(dir_.file("home/dwnld" + std::to_string(i) + ".eml")) ? 1 : 0;
    EXPECT_TRUE(files == 5 || (files == 0 && fileExists(dir_.file("home/hinbox.hdx")))) << files;
}

TEST_P(CheckOnceWeb, MissingRuleIsReported) {
    ASSERT_TRUE(ProfileFile(dir_.file("home/murex.ini")).writeString("WEBMAIL", "SERVER1", "no_such_rule"));
    // A server type with no matching rule makes murex exit with status 1.
    EXPECT_EQ(checkOnce("out.txt"), 1);
    EXPECT_NE(dir_.read("out.txt").find("Could not find webmail Rule(*.rul) file."), std::string::npos)
        << dir_.read("out.txt");
}

// The parameter false runs as own_http and true as platform_http.
INSTANTIATE_TEST_SUITE_P(Transports, CheckOnceWeb, ::testing::Values(false, true),
                         [](const auto& v) { return std::string(v.param ? "platform_http" : "own_http"); });

}  // namespace
}  // namespace viv::webmail
