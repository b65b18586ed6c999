// Writing accounts back: rewriting a kind, renaming, removing, and the
// shut-down save, each checked against the file left on disk.
#include <gtest/gtest.h>

#include <cerrno>

#include "base/Scramble.h"
#include "checker/AccountStore.h"
#include "platform/Files.h"
#include "testing/TempDir.h"

namespace viv {
namespace {

// Only daum is known here, so any other SERVER value in a WEBMAIL section loads as an unknown
// type.
const WebmailTypeNames kTypes = {{"daum", "Daum Mail"}};

class AccountSave : public ::testing::Test {
  protected:
    // Members are built in declaration order: dir, then files, then settings. files needs dir's
    // path and settings needs files, so dir must stay declared first.
    AccountSave() : files(accountFilesIn(dir.path())), settings(files.settings) {}

    // Writes murex.ini into the temp directory and loads it through settings, so the fixture
    // expects files.settings to point at that file.
    void load(const std::string& text) {
        dir.write("murex.ini", text);
        loadAccounts(settings.read(), kTypes, list);
    }
    std::string key(const char* section, const char* k) {
        return settings.read().getString(section, k, "<none>");
    }
    // The accounts a fresh load of the file gives, by name.
    std::vector<std::string> reloadedNames() {
        AccountList again;
        loadAccounts(settings.read(), kTypes, again);
        std::vector<std::string> out;
        for (size_t i = 0; i < again.size(); ++i) out.push_back(again.at(i).name);
        return out;
    }

    TempDir dir;
    AccountFiles files;
    ProfileFile settings;
    AccountList list;
};

// Each entry has its own wait, SSL, port and accept-cert values, so a test can tell when one
// entry's keys move to another index.
const char kThreePop3[] =
    "[POP3]\nCOUNT=3\n"
    "MAILBOX0=one\nSERVER0=s1\nUSER0=u1\nINTERVAL0=1\nWAITTIME0=11\n"
    "MAILBOX1=two\nSERVER1=s2\nUSER1=u2\nINTERVAL1=2\nWAITTIME1=22\nUSESSL1=1\nPORT1=2995\n"
    "MAILBOX2=three\nSERVER2=s3\nUSER2=u3\nINTERVAL2=3\nWAITTIME2=33\nUSESSL2=1\nPORT2=3995\nACCEPTCERT2=1\n";

// Entry 0 has no PORT0 in the text, yet saving writes the loaded default 110. The password is
// stored scrambled, and every field survives a reload.
TEST_F(AccountSave, RoundTripKeepsEveryField) {
    load(kThreePop3);
    list.at(0).password = "secret";
    KindSaveResult r = saveAccountsOfKind(settings, list, AccountKind::Pop3, kTypes);
    ASSERT_TRUE(r.saved.ok()) << r.saved.error().text;
    EXPECT_EQ(key("POP3", "PASSWORD0"), scramblePassword("secret"));
    EXPECT_EQ(key("POP3", "PORT0"), "110");
    EXPECT_EQ(key("POP3", "ACCEPTCERT2"), "1");
    AccountList again;
    loadAccounts(settings.read(), kTypes, again);
    ASSERT_EQ(again.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const MailAccount &a = list.at(i), &b = again.at(i);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.server, a.server);
        EXPECT_EQ(b.user, a.user);
        EXPECT_EQ(b.password, a.password);
        EXPECT_EQ(b.intervalMinutes, a.intervalMinutes);
        EXPECT_EQ(b.waitSeconds, a.waitSeconds);
        EXPECT_EQ(b.useSsl, a.useSsl);
        EXPECT_EQ(b.port, a.port);
        EXPECT_EQ(b.acceptCert, a.acceptCert);
    }
}

// Only entry 1 survives the load, and the save renumbers it as entry 0. Comments, the unknown NOTE
// and mailbox1x keys and the other section stay as they were. All keys of the old indexes,
// including the dropped entry's PORT0, are rewritten or removed.
TEST_F(AccountSave, DroppedEntriesVanishAndOtherLinesStay) {
    load(
        "; my accounts\n[POP3]\n; keep me\nCOUNT=3\nNOTE=hello\n"
        "MAILBOX0=bad\nUSER0=u\nINTERVAL0=1\nPORT0=9999\n"  // no server: dropped
        "MAILBOX1=good\nSERVER1=s\nUSER1=u\nINTERVAL1=4\nmailbox1x=odd\n"
        "MAILBOX2=alsobad\n"
        "[OTHER]\nX=1\n");
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(saveAccountsOfKind(settings, list, AccountKind::Pop3, kTypes).saved.ok());
    std::string text = dir.read("murex.ini");
    for (const char* kept : {"; my accounts", "; keep me", "NOTE=hello", "mailbox1x=odd", "[OTHER]", "X=1"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    EXPECT_EQ(key("POP3", "COUNT"), "1");
    EXPECT_EQ(key("POP3", "MAILBOX0"), "good");
    EXPECT_EQ(key("POP3", "PORT0"), "110");  // the dropped entry's PORT0 is gone
    EXPECT_EQ(key("POP3", "MAILBOX1"), "<none>");
    EXPECT_EQ(key("POP3", "MAILBOX2"), "<none>");
}

// Removing page 1 again and again empties the list, because the remaining pages renumber after
// each removal. An empty kind gets no COUNT key at all, rather than COUNT=0.
TEST_F(AccountSave, EmptyKindWritesNoCount) {
    load(kThreePop3);
    while (!list.empty()) list.removePage(1);
    ASSERT_TRUE(saveAccountsOfKind(settings, list, AccountKind::Pop3, kTypes).saved.ok());
    EXPECT_EQ(key("POP3", "COUNT"), "<none>");
    EXPECT_EQ(key("POP3", "MAILBOX0"), "<none>");
}

// An entry whose type is unknown is written back with its own server name and every key it had. A
// known type is written under the type's name in its listed case, so "DAUM" becomes "daum".
// Webmail entries never get a WAITTIME key.
TEST_F(AccountSave, UnknownWebmailTypeKeepsAllItsKeys) {
    load("[WEBMAIL]\nCOUNT=2\nMAILBOX0=old\nSERVER0=vanished\nUSER0=me\nPASSWORD0=" + scramblePassword("p") +
         "\nINTERVAL0=30\nCHECK0=0\nCOLUMN0=1,2\nMAILBOX1=d\nSERVER1=DAUM\n");
    ASSERT_TRUE(saveAccountsOfKind(settings, list, AccountKind::Webmail, kTypes).saved.ok());
    EXPECT_EQ(key("WEBMAIL", "SERVER0"), "vanished");
    EXPECT_EQ(key("WEBMAIL", "USER0"), "me");
    EXPECT_EQ(key("WEBMAIL", "PASSWORD0"), scramblePassword("p"));
    EXPECT_EQ(key("WEBMAIL", "INTERVAL0"), "30");
    EXPECT_EQ(key("WEBMAIL", "CHECK0"), "0");
    EXPECT_EQ(key("WEBMAIL", "COLUMN0"), "1,2");
    EXPECT_EQ(key("WEBMAIL", "SERVER1"), "daum");  // a known type is written by its own name
    EXPECT_EQ(key("WEBMAIL", "WAITTIME0"), "<none>");
    EXPECT_EQ(key("WEBMAIL", "COUNT"), "2");
}

TEST_F(AccountSave, UnnamedWebmailOfUnknownTypeStaysUnnamed) {
    load("[WEBMAIL]\nCOUNT=2\nSERVER0=later\nMAILBOX1=mine\nSERVER1=gone\n");
    ASSERT_EQ(list.at(0).name, "???");
    ASSERT_TRUE(saveAccountsOfKind(settings, list, AccountKind::Webmail, kTypes).saved.ok());
    EXPECT_EQ(key("WEBMAIL", "MAILBOX0"), "");
    EXPECT_EQ(key("WEBMAIL", "SERVER0"), "later");
    EXPECT_EQ(key("WEBMAIL", "MAILBOX1"), "mine");
    // Once its rule file is back, it shows the type's title.
    AccountList again;
    loadAccounts(settings.read(), {{"later", "Later Mail"}}, again);
    EXPECT_EQ(again.at(0).name, "Later Mail");
}

// The timers list holds one entry per POP3 account, in list order. A switched-off account gets
// start false and its new-mail count cleared, and its page, 2, is reported. An enabled account
// keeps its count. A 2000000000-minute interval still yields a 64-bit period.
TEST_F(AccountSave, TimerChangesAndNewMailOfSwitchedOffAccounts) {
    load(kThreePop3);
    list.at(1).checkEnabled = false;
    list.at(1).newMailCount = 4;
    list.at(2).newMailCount = 2;
    list.at(2).intervalMinutes = 2000000000;
    KindSaveResult r = saveAccountsOfKind(settings, list, AccountKind::Pop3, kTypes);
    ASSERT_EQ(r.timers.size(), 3u);
    EXPECT_EQ(r.timers[0].timerId, list.at(0).timerId);
    EXPECT_TRUE(r.timers[0].start);
    EXPECT_EQ(r.timers[0].periodMs, 60000);
    EXPECT_FALSE(r.timers[1].start);
    EXPECT_EQ(r.timers[2].periodMs, 2000000000LL * 60000);
    EXPECT_EQ(r.pagesClearedOfNewMail, std::vector<int>{2});
    EXPECT_EQ(list.at(1).newMailCount, 0);
    EXPECT_EQ(list.at(2).newMailCount, 2);
    EXPECT_EQ(timerResourceEmptyText("box"), "Failed to check box. Timer resource is empty.");
}

// Page 2 is the second POP3 account. Removing it returns that account's timer id and page. "three"
// moves to index 1 with all its keys, and the old index-2 keys vanish. The removed account's
// WEBPAGE key and uidl section go, while the other sections stay.
TEST_F(AccountSave, RemoveSecondOfThreePop3) {
    load(std::string(kThreePop3) + "[WEBPAGE]\ntwo=http://two\nthree=http://three\n");
    dir.write("uidl.ini", "[one]\n0=a\n[two]\n0=b\n1=c\n[three]\n0=d\n");
    const int timerOfTwo = list.at(1).timerId;
    auto r = removeAccount(files, list, 2, kTypes);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->saved.ok());
    EXPECT_EQ(r->timerId, timerOfTwo);
    EXPECT_EQ(r->pageIndex, 2);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(1).name, "three");
    EXPECT_EQ(list.at(1).pageIndex, 2);
    EXPECT_EQ(key("POP3", "COUNT"), "2");
    EXPECT_EQ(key("POP3", "MAILBOX1"), "three");
    EXPECT_EQ(key("POP3", "WAITTIME1"), "33");
    EXPECT_EQ(key("POP3", "USESSL1"), "1");
    EXPECT_EQ(key("POP3", "PORT1"), "3995");
    EXPECT_EQ(key("POP3", "ACCEPTCERT1"), "1");
    EXPECT_EQ(key("POP3", "MAILBOX2"), "<none>");
    EXPECT_EQ(key("POP3", "PORT2"), "<none>");
    EXPECT_EQ(key("WEBPAGE", "two"), "<none>");
    EXPECT_EQ(key("WEBPAGE", "three"), "http://three");
    IniDocument uidl = ProfileFile(files.uidl).read();
    EXPECT_FALSE(uidl.hasSection("two"));
    EXPECT_TRUE(uidl.hasSection("one"));
    EXPECT_EQ(uidl.getString("three", "0"), "d");
}

// Unlike POP3, removing a webmail account keeps its WEBPAGE entry. In uidl.ini it drops the
// name+"MSGID" section and keeps the section with the bare name.
TEST_F(AccountSave, RemoveWebmailKeepsItsWebPageAndDropsMsgidSection) {
    load("[WEBMAIL]\nCOUNT=1\nMAILBOX0=w\nSERVER0=daum\n[WEBPAGE]\nw=http://w\n");
    dir.write("uidl.ini", "[w]\n0=pop3-like\n[wMSGID]\n0=x\n");
    auto r = removeAccount(files, list, 1, kTypes);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(key("WEBMAIL", "COUNT"), "<none>");
    EXPECT_EQ(key("WEBMAIL", "MAILBOX0"), "<none>");
    EXPECT_EQ(key("WEBPAGE", "w"), "http://w");
    IniDocument uidl = ProfileFile(files.uidl).read();
    EXPECT_FALSE(uidl.hasSection("wMSGID"));
    EXPECT_TRUE(uidl.hasSection("w"));
}

// Page 1 is list index 0, which is busy, so the removal fails with EBUSY. Page 4 is past the three
// accounts and gives ENOENT, and page 0 is refused. None of these refusals touches the list or
// murex.ini, and none creates uidl.ini.
TEST_F(AccountSave, RemoveRefusals) {
    load(kThreePop3);
    list.at(0).busy = true;
    std::string before = dir.read("murex.ini");
    auto busy = removeAccount(files, list, 1, kTypes);
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().code, EBUSY);
    auto missing = removeAccount(files, list, 4, kTypes);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_FALSE(removeAccount(files, list, 0, kTypes).ok());  // page 0 is the alarm page
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(dir.read("murex.ini"), before);
    EXPECT_FALSE(fileExists(files.uidl));  // not created by a removal either
}

// After the last account is removed, the new one still gets last + 1 as its timer id. Its page is
// 3 because two accounts remain.
TEST_F(AccountSave, TimerIdsAreNeverReused) {
    load(kThreePop3);
    const int last = list.at(2).timerId;
    ASSERT_TRUE(removeAccount(files, list, 3, kTypes).ok());
    MailAccount& added = list.add(MailAccount{});
    EXPECT_EQ(added.timerId, last + 1);
    EXPECT_EQ(added.pageIndex, 3);
}

// The old section's keys move to the new name. The expected keys show the copy stops at the empty
// "2=", so "3=orphan" is left behind. The stale "uno" section is replaced, not merged, so its key
// 5 is gone. The WEBPAGE entry is copied, and the old one stays.
TEST_F(AccountSave, RenameMovesIdentitiesAndCopiesWebPage) {
    load(std::string(kThreePop3) + "[WEBPAGE]\none=http://one\n");
    dir.write("uidl.ini", "[one]\n0=a\n1=b\n2=\n3=orphan\n[uno]\n0=stale\n5=stale\n[two]\n0=c\n");
    MailAccount& a = list.at(0);
    a.name = "uno";
    ASSERT_TRUE(renameAccount(files, a, "one").ok());
    IniDocument uidl = ProfileFile(files.uidl).read();
    EXPECT_FALSE(uidl.hasSection("one"));
    EXPECT_EQ(uidl.keys("uno"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(uidl.getString("uno", "0"), "a");
    EXPECT_EQ(uidl.getString("uno", "1"), "b");
    EXPECT_EQ(uidl.getString("two", "0"), "c");
    EXPECT_EQ(key("WEBPAGE", "uno"), "http://one");
    EXPECT_EQ(key("WEBPAGE", "one"), "http://one");
}

// A rename that changes only the case leaves a single section under the new spelling, with its
// keys intact.
TEST_F(AccountSave, RenameChangingOnlyCaseKeepsIdentities) {
    load(kThreePop3);
    dir.write("uidl.ini", "[one]\n0=a\n");
    list.at(0).name = "ONE";
    ASSERT_TRUE(renameAccount(files, list.at(0), "one").ok());
    IniDocument uidl = ProfileFile(files.uidl).read();
    EXPECT_EQ(uidl.getString("ONE", "0"), "a");
    EXPECT_EQ(uidl.sectionNames(), std::vector<std::string>{"ONE"});
}

// With no uidl.ini present, renaming a webmail account creates none. Once the file exists, only
// the MSGID section moves, the bare "w" section is left alone, and since there is no WEBPAGE entry
// nothing is copied.
TEST_F(AccountSave, RenameWebmailUsesMsgidSectionsAndCreatesNoFiles) {
    load("[WEBMAIL]\nCOUNT=1\nMAILBOX0=w\nSERVER0=daum\n");
    list.at(0).name = "v";
    ASSERT_TRUE(renameAccount(files, list.at(0), "w").ok());
    EXPECT_FALSE(fileExists(files.uidl));
    dir.write("uidl.ini", "[wMSGID]\n0=m1\n[w]\n0=other\n");
    list.at(0).name = "x";
    ASSERT_TRUE(renameAccount(files, list.at(0), "w").ok());
    IniDocument uidl = ProfileFile(files.uidl).read();
    EXPECT_EQ(uidl.getString("xMSGID", "0"), "m1");
    EXPECT_FALSE(uidl.hasSection("wMSGID"));
    EXPECT_EQ(uidl.getString("w", "0"), "other");
    EXPECT_EQ(key("WEBPAGE", "x"), "<none>");  // no page linked: nothing copied
}

// Column texts are passed in list order, so the webmail entry comes first. Only texts that differ
// from the loaded ones are written, and an empty text that was empty before writes no key. The
// second call passes another placement and "9", but neither the placement nor WEBMAIL's COLUMN0
// changes, so this state is written only once.
TEST_F(AccountSave, ShutdownWritesPlacementAndChangedColumnsOnce) {
    load(std::string(kThreePop3) + "[WEBMAIL]\nCOUNT=1\nMAILBOX0=w\nSERVER0=daum\nCOLUMN0=1,2\n");
    // List order: w (webmail 0), one, two, three (POP3 0..2).
    std::string before = dir.read("murex.ini");
    WindowPlacement w{10, 20, 600, 400};
    ASSERT_TRUE(saveOnShutdown(settings, list, w, {"1,2", "5,6", "", "7"}).ok());
    EXPECT_EQ(CheckerSettings::windowPlacement(settings.read()), w);
    EXPECT_EQ(key("WEBMAIL", "COLUMN0"), "1,2");
    EXPECT_EQ(key("POP3", "COLUMN0"), "5,6");
    EXPECT_EQ(key("POP3", "COLUMN1"), "<none>");  // unchanged (empty before and after)
    EXPECT_EQ(key("POP3", "COLUMN2"), "7");
    ASSERT_TRUE(saveOnShutdown(settings, list, WindowPlacement{1, 1, 1, 1}, {"9"}).ok());
    EXPECT_EQ(CheckerSettings::windowPlacement(settings.read()), w);
    EXPECT_EQ(key("WEBMAIL", "COLUMN0"), "1,2");
}

}  // namespace
}  // namespace viv
