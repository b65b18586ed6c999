// The checker's command line: first run, what it lists, usage errors.
#include <gtest/gtest.h>

#include <sstream>

#include "checker/CheckerSettings.h"
#include "checker/MurexCommandLine.h"
#include "platform/ProfileFile.h"
#include "testing/TempDir.h"

namespace viv {
namespace {

// Captures the exit status and everything the run wrote to each stream, for checks on exact text.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs the command line in this process, with the temporary folder as the place murex.ini is read
// from and written to.
Outcome run(const TempDir& dir, std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = runMurexCommandLine(args, dir.path(), out, err);
    return {status, out.str(), err.str()};
}

// With no murex.ini present, --list creates it with all 33 SETTING keys, and reports the creation
// on standard output. SOUND points at notify.wav inside the same folder.
TEST(MurexCommandLine, FirstRunWritesTheDefaultSettings) {
    TempDir dir;
    Outcome r = run(dir, {"--list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("(created with defaults)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("accounts: 0\n"), std::string::npos) << r.out;
    IniDocument ini = ProfileFile(dir.file("murex.ini")).read();
    EXPECT_EQ(ini.getString("SETTING", "SOUND"), dir.file("notify.wav"));
    EXPECT_EQ(ini.getString("SETTING", "CHECKSTART"), "1");
    EXPECT_EQ(ini.keys("SETTING").size(), 33u);

    // The second run finds the file and leaves it as it was.
    std::string written = dir.read("murex.ini");
    // The second run must neither report a creation nor change a single byte of the file.
    r = run(dir, {"--list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("created"), std::string::npos);
    EXPECT_EQ(dir.read("murex.ini"), written);
}

// Without an option, the creation note and the empty-account message go to standard error, leaving
// standard output empty.
TEST(MurexCommandLine, NoOptionChecksEveryAccountAfterCreatingTheSettings) {
    TempDir dir;
    Outcome r = run(dir, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");  // no account yet, so nothing checked
    EXPECT_NE(r.err.find("(created with defaults)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no account to check"), std::string::npos) << r.err;
    EXPECT_EQ(ProfileFile(dir.file("murex.ini")).read().getString("SETTING", "CHECKSTART"), "1");

    // A POP3 account on a port nobody listens on fails like --check-once does.
    dir.write("murex.ini",
              "[POP3]\nCOUNT=1\nMAILBOX0=home\nSERVER0=127.0.0.1\nUSER0=u\nINTERVAL0=15\nPORT0=1\n"
              "WAITTIME0=10\n");
    // "/winstartup" checks every account as a bare run does. The failed connection makes the
    // status 1, standard output gets the short per-account line, and standard error gets the host
    // and port.
    r = run(dir, {"/winstartup"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "home: Could not connect.\n");
    EXPECT_NE(r.err.find("home: connection refused (127.0.0.1:1)"), std::string::npos) << r.err;
}

// The POP3 section counts two accounts, but MAILBOX1 has no server, and the list ends with
// "accounts: 3". WEBMAIL, which stores no interval, is listed with 10. The escape byte in the IMAP
// name is printed as a space.
TEST(MurexCommandLine, ListsTheLoadedAccounts) {
    TempDir dir;
    dir.write(
        "murex.ini",
        "[SETTING]\nMailCheckType=1\n"
        "[WEBMAIL]\nCOUNT=1\nMAILBOX0=web\nSERVER0=somesite\nCHECK0=0\n"
        "[POP3]\nCOUNT=2\nMAILBOX0=home\nSERVER0=127.0.0.1\nUSER0=u\nINTERVAL0=15\n"
        "MAILBOX1=bad\n"
        "[IMAP]\nCOUNT=1\nMAILBOX0=evil\x1b[31m\nSERVER0=imap.test\nUSER0=u\nPASSWORD0=41\nINTERVAL0=3\n");
    Outcome r = run(dir, {"--list"});
    EXPECT_EQ(r.status, 0);
    // The output is compared from "mail display" onward, skipping the header lines before it. The
    // 1 shown there is the stored MailCheckType.
    EXPECT_EQ(r.out.substr(r.out.find("mail display")),
              "mail display: 1, check at start: 1\n"
              "WEBMAIL web server=somesite interval=10 check=0\n"
              "POP3 home server=127.0.0.1 interval=15 check=1\n"
              "IMAP evil [31m server=imap.test interval=3 check=1\n"
              "accounts: 3\n");
    EXPECT_EQ(r.err, "");
}

// Help options print usage on standard output with status 0. An unknown option, an extra argument
// or an empty argument print it on standard error with status 2. "/WINSTARTUP" is accepted in
// upper case.
TEST(MurexCommandLine, Arguments) {
    struct Case {
        std::vector<std::string> args;
        int status;
        bool usageOnOut, usageOnErr;
    };
    const Case cases[] = {
        {{"--help"}, 0, true, false},
        {{"-h"}, 0, true, false},
        {{"/WINSTARTUP"}, 0, false, false},
        {{"--list"}, 0, false, false},
        {{"--bogus"}, 2, false, true},
        {{"/winstartup", "extra"}, 2, false, true},
        {{""}, 2, false, true},
    };
    for (const auto& c : cases) {
        // A new folder per case, so each case is a first run.
        TempDir dir;
        Outcome r = run(dir, c.args);
        std::string label = c.args.empty() ? "" : c.args.back();
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.out.find("usage:") != std::string::npos, c.usageOnOut) << label;
        EXPECT_EQ(r.err.find("usage:") != std::string::npos, c.usageOnErr) << label;
    }
    // The parsed result must be present for "/winstartup" and mark the run as a session start.
    EXPECT_TRUE(parseMurexArguments({"/winstartup"})->sessionStart);
}

}  // namespace
}  // namespace viv
