// Settings files as a user's editor or a failing disk may leave them: each
// loads with defaults where it must, never crashes, and a later save of one
// kind loses nothing else that was in the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/Strings.h"
#include "checker/AccountStore.h"
#include "checker/CheckerSettings.h"
#include "testing/TempDir.h"

namespace viv {
namespace {

const char kPop3Entry[] = "MAILBOX0=box\nSERVER0=mail.test\nUSER0=joe\nINTERVAL0=5\n";

struct BadInputCase {
    const char* name;
    std::string content;  // written as murex.ini
    // Checks on what was loaded.
    std::function<void(const CheckerSettings&, const AccountList&)> expect;
    bool saveFails = false;
};

// The expectation for a file with nothing usable: AllMail, window shown, item limit 50 and no
// accounts. The missing-file and directory tests reuse it, which makes these values the load
// defaults.
void defaultsAndNoAccounts(const CheckerSettings& s, const AccountList& list) {
    EXPECT_EQ(s.mailCheckType, MailCheckType::AllMail);
    EXPECT_TRUE(s.showWindow);
    EXPECT_EQ(s.pop3ItemLimit, 50);
    EXPECT_TRUE(list.empty());
}

// ASSERT_EQ ends the check on a wrong count, so at(0) is reached only when exactly one account was
// loaded.
void oneBox(const CheckerSettings&, const AccountList& list) {
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at(0).name, "box");
    EXPECT_EQ(list.at(0).server, "mail.test");
}

// Replaces each LF with CR LF and copies every other byte, so "A\nB\n" becomes "A\r\nB\r\n"; an
// input that already has CR LF would gain a second CR.
std::string crlf(std::string s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

std::vector<BadInputCase> cases() {
    std::vector<BadInputCase> v;
    v.push_back({"Empty", "", defaultsAndNoAccounts});
    v.push_back({"OnlyBlankLines", "\n\n  \n", defaultsAndNoAccounts});
    v.push_back({"Lf", std::string("[SETTING]\nSHOWWND=0\n[POP3]\nCOUNT=1\n") + kPop3Entry,
                 [](const CheckerSettings& s, const AccountList& l) {
                     EXPECT_FALSE(s.showWindow);
                     oneBox(s, l);
                 }});
    v.push_back({"Crlf", crlf(std::string("[SETTING]\nSHOWWND=0\n[POP3]\nCOUNT=1\n") + kPop3Entry),
                 [](const CheckerSettings& s, const AccountList& l) {
                     EXPECT_FALSE(s.showWindow);
                     oneBox(s, l);
                 }});
    // The bytes in front of [SETTING] must not spoil the first section name; if they did,
    // MailCheckType=1 would be lost and the type would stay AllMail.
    v.push_back({"ByteOrderMark",
                 std::string("\xEF\xBB\xBF[SETTING]\nMailCheckType=1\n[POP3]\nCOUNT=1\n") + kPop3Entry,
                 [](const CheckerSettings& s, const AccountList& l) {
                     EXPECT_EQ(s.mailCheckType, MailCheckType::NewMail);
                     oneBox(s, l);
                 }});
    v.push_back(
        {"HugeValues",
         "[SETTING]\nSpamText=" + std::string(1 << 20, 'x') +
             "\nSYNCTIME=999999999999999999999999999\nPop3ItemLimit=-99999999999999999999\n[POP3]\nCOUNT=1\n"
             "MAILBOX0=" +
             std::string(100000, 'b') +
             "\nSERVER0=s\nUSER0=u\nINTERVAL0=99999999999999999999\n"
             "WAITTIME0=99999999999999999999\nPORT0=99999999999999999999\n",
         [](const CheckerSettings& s, const AccountList& l) {
             // The expectations show a different rule per key. SYNCTIME beyond int range clamps to
             // 2147483647, while Pop3ItemLimit, WAITTIME0 and PORT0 fall back to 50, 300 and 110.
             // An overflowing INTERVAL0 must still give a positive timer period.
             EXPECT_EQ(s.spamText.size(), 1u << 20);
             EXPECT_EQ(s.syncMinutes, 2147483647);
             EXPECT_EQ(s.pop3ItemLimit, 50);
             ASSERT_EQ(l.size(), 1u);
             EXPECT_EQ(l.at(0).name.size(), 100000u);
             EXPECT_EQ(l.at(0).waitSeconds, 300);
             EXPECT_EQ(l.at(0).port, 110);
             EXPECT_GT(l.at(0).timerPeriodMs(), 0);
         }});
    v.push_back({"DuplicateKeysAndSections",
                 std::string("[SETTING]\nSHOWWND=0\nshowwnd=1\n[POP3]\nCOUNT=1\n") + kPop3Entry +
                     "MAILBOX0=second\n[setting]\nSHOWWND=1\nDBLCLICK=2\n",
                 [](const CheckerSettings& s, const AccountList& l) {
                     // Keys match regardless of case, since showwnd repeats SHOWWND.
                     EXPECT_FALSE(s.showWindow);         // the first key wins
                     EXPECT_EQ(s.doubleClickAction, 0);  // only the first section is read
                     // The repeated MAILBOX0=second is ignored as well, so the name stays "box".
                     oneBox(s, l);
                 }});
    v.push_back({"OutOfRangeNumbers",
                 "[SETTING]\nMailCheckType=7\nDBLCLICK=-1\nWebPageLimit=-3\nSYNCTIME=0\nSTARTCX=-5\n"
                 "[IMAP]\nCOUNT=abc\nMAILBOX0=i\nSERVER0=s\nUSER0=u\nPASSWORD0=41\nINTERVAL0=1\n",
                 [](const CheckerSettings& s, const AccountList& l) {
                     // MailCheckType 7 and DBLCLICK -1 fall back to AllMail and 0, WebPageLimit -3
                     // becomes 2 and SYNCTIME 0 becomes 1200.
                     EXPECT_EQ(s.mailCheckType, MailCheckType::AllMail);
                     EXPECT_EQ(s.doubleClickAction, 0);
                     EXPECT_EQ(s.webPageLimit, 2);
                     EXPECT_EQ(s.syncMinutes, 1200);
                     EXPECT_TRUE(l.empty());  // COUNT is not a number: no entries
                 }});
    static const char kGarbage[] = "\0\x01[\xff\xfe]\n=\n==\n[\n]\n[SETTING\nSHOWWND\0=0\n";
    // Subtracting 1 from sizeof drops only the terminating NUL, so the embedded NULs reach the
    // file; building the string from the literal alone would stop at its first byte.
    v.push_back({"BinaryGarbage", std::string(kGarbage, sizeof kGarbage - 1),
                 [](const CheckerSettings& s, const AccountList& l) { EXPECT_TRUE(l.empty()); }});
    // The user ID is a lone CR: it must count as empty from the first load
    // on, not only after a save has turned it into a blank.
    v.push_back({"UserIsALoneCr",
                 std::string("[POP3]\nCOUNT=3\nMAILBOX0=h\nUSER0=\r\0\nINTERVAL0=5\nserver0=;", 56),
                 [](const CheckerSettings&, const AccountList& l) { EXPECT_TRUE(l.empty()); }});
    // The last key has no line end and must still be read, giving port 2110.
    v.push_back({"NoFinalNewline", std::string("[POP3]\nCOUNT=1\n") + kPop3Entry + "PORT0=2110",
                 [](const CheckerSettings& s, const AccountList& l) {
                     oneBox(s, l);
                     EXPECT_EQ(l.at(0).port, 2110);
                 }});
    return v;
}

// Every key of every section but `rewritten`, with its first value.
std::vector<std::string> keysOutside(const IniDocument& ini, std::string_view rewritten) {
    std::vector<std::string> out;
    for (const auto& section : ini.sectionNames()) {
        // iequals skips the rewritten section however its name is cased.
        if (iequals(section, rewritten))
            continue;
        for (const auto& k : ini.keys(section))
            out.push_back(section + "/" + k + "=" + ini.getString(section, k));
    }
    return out;
}

TEST(SettingsFileBadInput, LoadsAndLosesNothingOnSave) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Each case gets a fresh directory, so no case sees a file left by another.
        std::string path = dir.write("murex.ini", c.content);
        ProfileFile file(path);
        IniDocument before = file.read();
        CheckerSettings s = CheckerSettings::load(before);
        AccountList list;
        loadAccounts(before, {}, list);
        c.expect(s, list);

        // Unknown lines in the rewritten section stay too.
        ASSERT_TRUE(file.update([](IniDocument& d) { d.setString("POP3", "MYNOTE", "keep"); }).ok());
        // Re-read after the update so that the comparison starts from the file as the save will
        // find it.
        before = file.read();
        // Only POP3 accounts are rewritten; cases holding accounts of other kinds must keep them
        // through this save.
        KindSaveResult r = saveAccountsOfKind(file, list, AccountKind::Pop3, {});
        ASSERT_TRUE(r.saved.ok()) << r.saved.error().text;
        IniDocument after = file.read();
        // The vectors compare in order, so every other section must keep its keys, first values
        // and order.
        EXPECT_EQ(keysOutside(after, "POP3"), keysOutside(before, "POP3"));
        EXPECT_EQ(after.getString("POP3", "MYNOTE"), "keep");
        AccountList again;
        loadAccounts(after, {}, again);
        ASSERT_EQ(again.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(again.at(i).name, list.at(i).name);
        // Only inputs with CRLF check line ends. A bare LF is a '\n' at the start or after
        // anything but '\r'; "a\r\nb\n" counts one.
        if (c.content.find("\r\n") != std::string::npos) {
            std::string text = dir.read("murex.ini");
            size_t bareLf = 0;
            for (size_t i = 0; i < text.size(); ++i)
                bareLf += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
            EXPECT_EQ(bareLf, 0u) << "line ends stay CRLF";
        }
    }
}

TEST(SettingsFileBadInput, MissingFileGivesDefaultsAndSaveCreatesIt) {
    TempDir dir;
    ProfileFile file(dir.file("murex.ini"));
    IniDocument ini = file.read();
    AccountList list;
    loadAccounts(ini, {}, list);
    defaultsAndNoAccounts(CheckerSettings::load(ini), list);
    MailAccount a;
    a.name = "box";
    a.server = "mail.test";
    a.user = "joe";
    a.intervalMinutes = 5;
    list.add(a);
    // Saving into a missing file creates it.
    ASSERT_TRUE(saveAccountsOfKind(file, list, AccountKind::Pop3, {}).saved.ok());
    struct stat st {};
    ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it will hold passwords
    EXPECT_EQ(file.getString("POP3", "MAILBOX0"), "box");
}

TEST(SettingsFileBadInput, DirectoryInItsPlaceIsLeftAlone) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("murex.ini"));
    ProfileFile file(dir.file("murex.ini"));
    IniDocument ini = file.read();
    AccountList list;
    loadAccounts(ini, {}, list);
    defaultsAndNoAccounts(CheckerSettings::load(ini), list);
    // The save must fail and leave the directory in place rather than replace it with a file.
    EXPECT_FALSE(saveAccountsOfKind(file, list, AccountKind::Pop3, {}).saved.ok());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("murex.ini")));
}

TEST(SettingsFileBadInput, UnreadableFileGivesDefaultsAndIsNotReplaced) {
    // Root ignores permission bits, so chmod 0 would not make the read fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    TempDir dir;
    std::string path = dir.write("murex.ini", std::string("[POP3]\nCOUNT=1\n") + kPop3Entry);
    ::chmod(path.c_str(), 0);
    ProfileFile file(path);
    AccountList list;
    loadAccounts(file.read(), {}, list);
    // An unreadable file loads like a missing one: no accounts.
    EXPECT_TRUE(list.empty());
    // Saving must fail instead of writing the empty list over the unreadable file; after access is
    // restored, the original account is still there.
    EXPECT_FALSE(saveAccountsOfKind(file, list, AccountKind::Pop3, {}).saved.ok());
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(file.getString("POP3", "MAILBOX0"), "box");
}

}  // namespace
}  // namespace viv
