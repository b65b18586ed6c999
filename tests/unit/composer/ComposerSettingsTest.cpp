/*
 * Covers loading settings with the password moved to its scrambled key, the full command-line
 * parser including --send options, registration as the desktop's mailto handler, and the refresh
 * line sent to a listening mailbox window. The XdgHome fixture points HOME and every XDG base
 * folder into a temporary folder and restores the old environment in TearDown. Registration and
 * socket paths therefore stay inside that folder. The refresh test binds a Unix stream socket at
 * the path mailboxWindowSocketPath gives and reads the single line postMailboxRefresh writes.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/Scramble.h"
#include "composer/CommandLine.h"
#include "composer/ComposerSettings.h"
#include "composer/MailHandler.h"
#include "platform/Files.h"
#include "platform/MailboxRefresh.h"
#include "platform/Process.h"
#include "testing/TempDir.h"

namespace viv::composer {
namespace {

// Loading also converts the password: a plain PASSWORD value is scrambled into PASSWD and PASSWORD
// is blanked, so the next load reads it back from PASSWD.
TEST(ComposerSettings, DefaultsAndPasswordConversion) {
    TempDir dir;
    ProfileFile ini(dir.file("skyquill.ini"));
    ComposerSettings d = loadComposerSettings(ini);
    EXPECT_EQ(d.port, 25);
    EXPECT_TRUE(d.saveMail);
    EXPECT_FALSE(d.useLogin);
    // A 500-character password checks that the conversion keeps long values whole.
    std::string longPassword(500, 'p');
    dir.write("skyquill.ini",
              "[SETTING]\nSMTP=127.0.0.1\nPASSWORD=" + longPassword + "\nPORT=2525\nSaveMail=0\n");
    ComposerSettings c = loadComposerSettings(ini);
    EXPECT_EQ(c.password, longPassword);
    EXPECT_EQ(c.port, 2525);
    EXPECT_FALSE(c.saveMail);
    // Getting "" instead of the given default shows PASSWORD is left present but emptied.
    EXPECT_EQ(ini.getString("SETTING", "PASSWORD", "missing"), "");
    EXPECT_EQ(ini.getString("SETTING", "PASSWD"), scramblePassword(longPassword));
    EXPECT_EQ(loadComposerSettings(ini).password, longPassword) << "read back from PASSWD";
}

TEST(CommandLine, Modes) {
    struct Case {
        std::vector<std::string> args;
        RunMode mode;
        std::string path;
    };
    // Several arguments are joined with single spaces into one path, so "/p/my" and "mail.eml"
    // give "/p/my mail.eml". Mode words match in any case. A path with an unknown extension is
    // kept even though the mode is Exit.
    const Case cases[] = {
        {{}, RunMode::Compose, ""},
        {{"banner"}, RunMode::Banner, ""},
        {{"updatemailbox"}, RunMode::UpdateMailbox, ""},
        {{"UPDATEMAILBOX"}, RunMode::UpdateMailbox, ""},
        {{"/p/mail.EML"}, RunMode::View, "/p/mail.EML"},
        {{"/p/page.html"}, RunMode::View, "/p/page.html"},
        {{"/p/hinbox.HDB"}, RunMode::Mailbox, "/p/hinbox.HDX"},
        {{"/p/box.hdx"}, RunMode::Mailbox, "/p/box.hdx"},
        {{"/p/notes.txt"}, RunMode::Exit, "/p/notes.txt"},
        {{"/p/my", "mail.eml"}, RunMode::View, "/p/my mail.eml"},
    };
    for (const auto& c : cases) {
        CommandLine cl = parseCommandLine(c.args);
        EXPECT_EQ(cl.mode, c.mode) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(cl.path, c.path);
    }
    CommandLine m = parseCommandLine({"MailTo:a@b?subject=x"});
    EXPECT_EQ(m.mode, RunMode::Compose);
    EXPECT_TRUE(m.hasMailto);
    EXPECT_EQ(m.mailtoUrl, "a@b?subject=x");
    CommandLine s = parseCommandLine({"--send", "--to", "a@b", "--subject", "s", "--body-file", "/b"});
    EXPECT_EQ(s.mode, RunMode::Send);
    EXPECT_EQ(s.to, "a@b");
    EXPECT_EQ(s.bodyFile, "/b");
    EXPECT_TRUE(s.hasBodyFile);
    // A flag missing its value, or an unknown flag, leaves a non-empty error message.
    EXPECT_NE(parseCommandLine({"--send", "--to"}).error, "");
    EXPECT_NE(parseCommandLine({"--send", "--bogus", "x"}).error, "");
}

// desktopExecLine wraps the program path in double quotes and appends %u. A % is doubled. In the
// written text, each of " $ ` gets two backslashes in front and a backslash becomes four, because
// the Exec quoting and the entry file's string escaping each add one level. A path with a line
// break gives "", since it cannot sit on one line.
TEST(MailHandler, ExecLineIsQuotedAndEscaped) {
    EXPECT_EQ(desktopExecLine("/opt/viv/skyquill"), "\"/opt/viv/skyquill\" %u");
    EXPECT_EQ(desktopExecLine("/o p/100%/a\"b$c`d\\e"), "\"/o p/100%%/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\" %u");
    EXPECT_EQ(desktopExecLine("/bad\npath"), "");
}

class XdgHome : public ::testing::Test {
  protected:
    // Records each variable's prior value, or that it was unset, before overriding it, so TearDown
    // can restore or unset it exactly.
    void SetUp() override {
        for (const char* v :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
            const char* old = std::getenv(v);
            saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", dir.file("none").c_str(), 1);
    }
    void TearDown() override {
        for (auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    TempDir dir;
    // Tests may append more variables, as the refresh test does with XDG_RUNTIME_DIR, and TearDown
    // restores them the same way.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(XdgHome, RegistrationWritesTheEntryAndTheDefault) {
    ASSERT_TRUE(registerMailHandler("/opt/viv bin/skyquill"));
    std::string entry = dir.read("data/applications/vivorizud-skyquill.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/viv bin/skyquill\" %u\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/mailto;\n"), std::string::npos);
    std::string mimeapps = dir.read("config/mimeapps.list");
    EXPECT_NE(mimeapps.find("[Default Applications]"), std::string::npos);
    EXPECT_NE(mimeapps.find("x-scheme-handler/mailto=vivorizud-skyquill.desktop"), std::string::npos);
    // Registering again keeps one association.
    ASSERT_TRUE(registerMailHandler("/opt/viv bin/skyquill"));
    std::string again = dir.read("config/mimeapps.list");
    // A doubled entry joined by ";" would show the association was appended a second time instead
    // of replaced.
    EXPECT_EQ(again.find("vivorizud-skyquill.desktop;vivorizud-skyquill.desktop"), std::string::npos);
    // The desktop's own tool agrees, when it is installed.
    if (fileExists("/usr/bin/xdg-mime")) {
        std::string out = dir.file("query.txt");
        auto st = startProgram(
            "/bin/sh", {"-c", "xdg-mime query default x-scheme-handler/mailto > '" + out + "'"}, true);
        ASSERT_TRUE(st);
        EXPECT_EQ(dir.read("query.txt"), "vivorizud-skyquill.desktop\n");
    }
}

TEST_F(XdgHome, RegistrationFailsWhenAFolderCannotBeMade) {
    // A plain file named data blocks the folders registration must create under it, so
    // registerMailHandler returns false.
    dir.write("data", "a file where the folder should be");
    EXPECT_FALSE(registerMailHandler("/opt/skyquill"));
}

TEST_F(XdgHome, RefreshWithoutListenerDoesNothingAndAListenerGetsTheLine) {
    // A runtime folder of the test's own, so that no real mailbox window is reached.
    std::string rt = dir.file("rt");
    ASSERT_TRUE(makeFolders(rt, 0700));
    const char* oldRt = std::getenv("XDG_RUNTIME_DIR");
    saved.emplace_back("XDG_RUNTIME_DIR", oldRt ? std::optional<std::string>(oldRt) : std::nullopt);
    ::setenv("XDG_RUNTIME_DIR", rt.c_str(), 1);
    std::string path = mailboxWindowSocketPath();
    // rfind(rt, 0) == 0 checks that the socket path starts with the test's runtime folder.
    EXPECT_EQ(path.rfind(rt, 0), 0u);
    ASSERT_FALSE(path.empty());
    ::unlink(path.c_str());
    EXPECT_FALSE(postMailboxRefresh(RefreshCode::ReloadInbox));
    int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    // The connection waits in the listen backlog, so postMailboxRefresh can finish its write
    // before accept runs on this same thread.
    EXPECT_TRUE(postMailboxRefresh(RefreshCode::ReloadOutbox));
    int client = ::accept(server, nullptr, nullptr);
    ASSERT_GE(client, 0);
    char buf[32] = {};
    ssize_t n = ::read(client, buf, sizeof buf - 1);
    // n is clamped so that a failed read compares an empty string instead of building one from a
    // negative length.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "1080 3\n");
    ::close(client);
    ::close(server);
    ::unlink(path.c_str());
}

}  // namespace
}  // namespace viv::composer
