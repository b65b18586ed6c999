// Every mail kept for the Inbox exactly once: a refused or empty fetch keeps
// nothing and deletes nothing, a check cut off part-way remembers what it
// stored, the identity journal survives torn writes, staged downloads left by
// a kill are published or dropped, and one account is checked by one process
// at a time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Pop3Script.h"
#include "base/CheckError.h"
#include "base/Strings.h"
#include "checker/AccountCheckLock.h"
#include "checker/MailCheck.h"
#include "platform/FileLock.h"
#include "platform/Files.h"
#include "store/DownloadStore.h"
#include "store/IdentityJournal.h"
#include "store/IdentityStore.h"
#include "support/ScriptedStream.h"
#include "testing/TempDir.h"

namespace viv {

using store::AppendJournaledId;
using store::kMaxJournalLine;
using store::LoadJournaledIds;
using store::LoadSeenIds;
using store::RecoverStaged;
using store::RememberStoredId;
using store::SaveSeenIds;
using store::StageDownload;
namespace {

using net::ScriptedStream;

const char* kImapStart2 =
    "S: * OK ready\n"
    "C: A001 LOGIN \"u\" \"pw-1234\"\nS: A001 OK\n"
    "C: A002 SELECT INBOX\nS: * 2 EXISTS\nS: A002 OK\n"
    "C: A003 FETCH 1:2 (UID RFC822.SIZE)\nS: * 1 FETCH (UID 77 RFC822.SIZE 13)\n"
    "S: * 2 FETCH (UID 78 RFC822.SIZE 13)\nS: A003 OK\n";

struct Fixture {
    TempDir dir;
    std::unique_ptr<ScriptedStream> server;
    MailCheckState state{[this](const net::ConnectOptions&) -> Result<std::unique_ptr<net::Stream>> {
        return std::unique_ptr<net::Stream>(std::make_unique<net::StreamRef>(*server));
    }};
    MailAccount account;
    CheckEnvironment env;
    explicit Fixture(AccountKind kind = AccountKind::Pop3) {
        account.kind = kind;
        account.name = "Box";
        account.server = "127.0.0.1";
        account.user = "u";
        account.password = "pw-1234";
        account.waitSeconds = 2;
        env.folder = dir.path();
        env.settings.pop3ItemLimit = 0;
        env.settings.downloadMailbox = true;
    }
    CheckOutcome check(const std::string& script) {
        server = ScriptedStream::fromTranscript(script);
        CheckOutcome outcome = CheckMailAccount(account, state, env);
        // Every check must run its script to the end: a check that stopped
        // early or asked for something unscripted is out of step.
        EXPECT_EQ(server->unfinished(), "");
        return outcome;
    }
    std::string uidlFile() const { return uidlPathIn(dir.path()); }
    // The names in the folder that the importer would take.
    std::vector<std::string> downloads() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            std::string name = e.path().filename().string();
            if (name.starts_with("dwnld") && name.ends_with(".eml"))
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> others() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            std::string name = e.path().filename().string();
            if (!name.starts_with("dwnld") && name != "uidl.ini" && name != "uidl.journal")
                names.push_back(name);
        }
        return names;
    }
};

// A fetch the server refuses or answers with nothing: mail 2 is neither kept
// nor deleted nor remembered, mail 1 still is, and the check says why.
TEST(FailedFetch, IsReportedAndKeepsTheMailOnTheServer) {
    struct Case {
        const char* name;
        AccountKind kind;
        std::string script;
        std::string reasonPart;
        std::vector<std::string> remembered;
    };
    const std::string imapTail =
        "C: A005 FETCH 1 BODY[]\nS: * 1 FETCH (BODY[] {13}\nS| Subject: hi\\r\\n\nS: )\nS: A005 OK\n"
        "C: A006 STORE 1 +FLAGS (\\Deleted)\nS: A006 OK\n"
        "C: A007 CLOSE\nS: A007 OK\nC: A008 LOGOUT\nS: * BYE\nS: A008 OK\n";
    const std::string pop3Tail =
        "C: RETR 1\nS: +OK\n" + mailReply(1) + "C: DELE 1\nS: +OK\nC: QUIT\nS: +OK bye\n";
    const Case cases[] = {
        {"pop3 -ERR",
         AccountKind::Pop3,
         pop3ServerWithSizes(2) + "C: RETR 2\nS: -ERR message is gone\n" + pop3Tail,
         "message is gone",
         {"UID1"}},
        {"pop3 empty",
         AccountKind::Pop3,
         pop3ServerWithSizes(2) + "C: RETR 2\nS: +OK\nS: .\n" + pop3Tail,
         "",
         {"UID1"}},
        {"imap NO",
         AccountKind::Imap,
         std::string(kImapStart2) + "C: A004 FETCH 2 BODY[]\nS: A004 NO message is gone\n" + imapTail,
         "message is gone",
         {"77"}},
        {"imap empty",
         AccountKind::Imap,
         std::string(kImapStart2) +
             "C: A004 FETCH 2 BODY[]\nS: * 2 FETCH (BODY[] {0}\nS| \nS: )\nS: A004 OK\n" + imapTail,
         "",
         {"77"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.kind);
        f.env.settings.deleteFromServer = true;
        CheckOutcome o = f.check(c.script);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, kErrRetrieve);
        EXPECT_NE(o.reason, "");
        EXPECT_NE(o.reason.find(c.reasonPart), std::string::npos) << o.reason;
        EXPECT_EQ(o.downloads, 1);
        // Only mail 1 was deleted, and the session ended as the script says.
        EXPECT_EQ(f.server->unexpected(), "");
        ASSERT_EQ(f.downloads(), std::vector<std::string>{"dwnld1.eml"});
        EXPECT_NE(f.dir.read("dwnld1.eml").find("Subject:"), std::string::npos);
        EXPECT_EQ(LoadSeenIds(f.uidlFile(), "Box"), c.remembered);
    }
}

// The connection drops at the second mail, three checks in a row: the first
// mail is kept once, and the later checks never fetch it again.
TEST(InterruptedCheck, RemembersWhatItStoredBeforeTheDrop) {
    for (bool deleteFromServer : {false, true}) {
        SCOPED_TRACE(deleteFromServer ? "DeleteServer" : "keep on server");
        // Mail 2 is known from the journal and its header is read for the
        // list; with DeleteServer its copy is safe, so it goes this time.
        const std::string top2 =
            "C: TOP 2 1\nS: +OK\n" + mailReply(2) + (deleteFromServer ? "C: DELE 2\nS: +OK\n" : "");
        Fixture f;
        f.env.settings.deleteFromServer = deleteFromServer;
        std::string first = pop3ServerWithSizes(2) + "C: RETR 2\nS: +OK\n" + mailReply(2) +
                            (deleteFromServer ? "C: DELE 2\nS: +OK\n" : "") + "C: RETR 1\nS: <close>\n";
        CheckOutcome o = f.check(first);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(f.server->unexpected(), "");
        for (int again = 0; again < 2; ++again) {
            // Mail 2 is still on the server (no deletion was committed).
            CheckOutcome next = f.check(pop3ServerWithSizes(2) + top2 + "C: RETR 1\nS: <close>\n");
            EXPECT_FALSE(next.ok);
            EXPECT_EQ(f.server->unexpected(), "") << "check " << again + 2;
        }
        EXPECT_EQ(f.downloads(), std::vector<std::string>{"dwnld1.eml"});
        EXPECT_EQ(f.others(), std::vector<std::string>{});
        // A check that completes takes the identity into uidl.ini.
        CheckOutcome last =
            f.check(pop3ServerWithSizes(2) + top2 + "C: RETR 1\nS: +OK\n" + mailReply(1) +
                    (deleteFromServer ? "C: DELE 1\nS: +OK\nC: QUIT\nS: +OK bye\n" : "C: QUIT\n"));
        EXPECT_TRUE(last.ok) << last.reason;
        EXPECT_EQ(f.downloads(), (std::vector<std::string>{"dwnld1.eml", "dwnld2.eml"}));
        EXPECT_EQ(f.dir.read("uidl.ini"), "[Box]\n0=UID2\n1=UID1\n");
        EXPECT_FALSE(fileExists(f.dir.file("uidl.journal")));
    }
}

// What a journal line must survive: a crash in the middle of writing it, a
// bit flipped, a line from nowhere, another account's lines.
TEST(IdentityJournal, ReadsOnlyWholeLinesOfItsSection) {
    TempDir dir;
    const std::string scratch = dir.file("scratch.journal");
    auto lineOf = [&](const std::string& section, const std::string& id) {
        std::filesystem::remove(scratch);
        EXPECT_TRUE(AppendJournaledId(scratch, section, id).ok());
        return dir.read("scratch.journal");
    };
    const std::string a = lineOf("Box", "A"), b = lineOf("Box", "B"), other = lineOf("Other", "A");
    const std::string odd = lineOf("Box", "id\twith%tab\r\nand breaks");
    std::string flipped = b;
    flipped[4] = 'C';
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> box;
    };
    const Case cases[] = {
        {"two lines", a + b, {"A", "B"}},
        {"torn last line", a + b.substr(0, b.size() - 1), {"A"}},
        {"torn inside the check", a + b.substr(0, b.size() - 4), {"A"}},
        {"damaged identity", a + flipped, {"A"}},
        {"no check", "Box\tA\n" + b, {"B"}},
        {"other section", other + b, {"B"}},
        {"escaped characters", odd + a, {"id\twith%tab\r\nand breaks", "A"}},
        {"overlong line", std::string(kMaxJournalLine + 10, 'x') + "\n" + a, {"A"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write("uidl.journal", c.text);
        EXPECT_EQ(LoadJournaledIds(path, "Box"), c.box);
    }
    // An append after a torn line still reads back.
    std::string path = dir.write("uidl.journal", a + b.substr(0, 5));
    ASSERT_TRUE(AppendJournaledId(path, "Box", "C").ok());
    EXPECT_EQ(LoadJournaledIds(path, "Box"), (std::vector<std::string>{"A", "C"}));
}

TEST(IdentityJournal, RewritingASectionTakesItsLinesOver) {
    TempDir dir;
    const std::string uidl = dir.file("uidl.ini");
    ASSERT_TRUE(SaveSeenIds(uidl, "Box", {"OLD"}).ok());
    ASSERT_TRUE(RememberStoredId(uidl, "Box", "NEW").ok());
    ASSERT_TRUE(RememberStoredId(uidl, "Other", "X").ok());
    EXPECT_EQ(LoadSeenIds(uidl, "Box"), (std::vector<std::string>{"OLD", "NEW"}));
    // uidl.ini is as it was: other readers see the same file.
    EXPECT_EQ(dir.read("uidl.ini"), "[Box]\n0=OLD\n");

    ASSERT_TRUE(SaveSeenIds(uidl, "Box", {"NEW"}).ok());
    EXPECT_EQ(LoadSeenIds(uidl, "Box"), std::vector<std::string>{"NEW"});
    EXPECT_EQ(LoadSeenIds(uidl, "Other"), std::vector<std::string>{"X"});
    ASSERT_TRUE(SaveSeenIds(uidl, "Other", {"X"}).ok());
    EXPECT_FALSE(fileExists(dir.file("uidl.journal")));
    EXPECT_EQ(dir.read("uidl.ini"), "[Box]\n0=NEW\n[Other]\n0=X\n");
}

// What a kill leaves between staging and publishing, and what the next check
// makes of it.
TEST(StagedDownloads, RecoveryPublishesRememberedOnesAndDropsTheRest) {
    struct Case {
        const char* name;
        bool remembered;
        bool alreadyLinked;  // the link of a link-and-unlink publish was made
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"remembered", true, false, {"dwnld1.eml", "dwnld2.eml"}},
        {"not remembered", false, false, {"dwnld1.eml"}},
        {"remembered and linked", true, true, {"dwnld1.eml", "dwnld2.eml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.dir.write("dwnld1.eml", "earlier mail");
        auto staged = StageDownload(f.dir.path(), "Box", "UID7", "Subject: seven\r\n");
        ASSERT_TRUE(staged.ok());
        EXPECT_FALSE(std::filesystem::path(*staged).filename().string().starts_with("dwnld"));
        // Another account's staged mail is not touched.
        auto foreign = StageDownload(f.dir.path(), "Elsewhere", "UID7", "x");
        ASSERT_TRUE(foreign.ok());
        if (c.alreadyLinked) {
            ASSERT_EQ(::link(staged->c_str(), f.dir.file("dwnld2.eml").c_str()), 0);
        }
        std::vector<std::string> seen = {"UID1"}, journaled;
        if (c.remembered)
            journaled.push_back("UID7");
        auto recovered = RecoverStaged(f.dir.path(), "Box", {&seen, &journaled});
        ASSERT_TRUE(recovered.ok()) << recovered.error().text;
        EXPECT_EQ(*recovered, c.remembered && !c.alreadyLinked ? 1 : 0);
        EXPECT_EQ(f.downloads(), c.after);
        if (c.remembered) {
            EXPECT_EQ(f.dir.read("dwnld2.eml"), "Subject: seven\r\n");
        }
        EXPECT_FALSE(fileExists(*staged));
        EXPECT_TRUE(fileExists(*foreign));
    }
}

// A check finds a remembered staged mail and publishes it before anything
// else, counting it as a download (so the importer is started).
TEST(StagedDownloads, TheNextCheckPublishesThem) {
    Fixture f;
    auto staged = StageDownload(f.dir.path(), "Box", "UID2", "Subject: two\r\n");
    ASSERT_TRUE(staged.ok());
    ASSERT_TRUE(RememberStoredId(f.uidlFile(), "Box", "UID2").ok());
    CheckOutcome o = f.check(pop3ServerWithSizes(2) + "C: TOP 2 1\nS: +OK\n" + mailReply(2) +
                             "C: RETR 1\nS: +OK\n" + mailReply(1) + "C: QUIT\n");
    ASSERT_TRUE(o.ok) << o.reason;
    EXPECT_EQ(o.downloads, 2);
    EXPECT_EQ(f.downloads(), (std::vector<std::string>{"dwnld1.eml", "dwnld2.eml"}));
    EXPECT_EQ(f.dir.read("dwnld1.eml"), "Subject: two\r\n");
    EXPECT_EQ(f.server->unexpected(), "");
}

TEST(AccountLock, ASecondCheckOfTheAccountWaitsThenFails) {
    Fixture f;
    f.account.waitSeconds = 1;
    FileLock held(AccountCheckLock::lockKey(f.dir.path(), f.account.uidlSection()), FileLock::Mode::Try);
    ASSERT_TRUE(held.locked());
    // Held off before connecting: the server must hear nothing.
    CheckOutcome o = f.check("");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, kErrOperation);
    EXPECT_EQ(o.reason, "Box is being checked by another process");
    EXPECT_EQ(f.server->sent(), "");

    // Another account of the same folder is not held up.
    f.account.name = "Other";
    CheckOutcome other = f.check(pop3ServerWithSizes(1) + "C: RETR 1\nS: +OK\n" + mailReply(1) + "C: QUIT\n");
    EXPECT_NE(other.reason, "Other is being checked by another process");
}

// A server that claims far more mails than it lists: the check walks the
// numbers it really has.
TEST(ClaimedCount, NumbersWithoutAnIdentityArePassedOver) {
    Fixture f;
    f.env.settings.downloadMailbox = false;
    f.env.settings.mailCheckType = MailCheckType::CountOnly;
    std::string script =
        "S: +OK ready\nC: USER u\nS: +OK\nC: PASS pw-1234\nS: +OK\n"
        "C: STAT\nS: +OK 3000000 300\nC: UIDL\nS: +OK\nS: 7 UID7\nS: 2999999 UIDX\nS: .\n"
        "C: QUIT\n";
    CheckOutcome o = f.check(script);
    ASSERT_TRUE(o.ok) << o.reason;
    ASSERT_EQ(o.items.size(), 2u);
    EXPECT_EQ(o.items[0].number, 2999999);
    EXPECT_EQ(o.items[1].number, 7);
    EXPECT_EQ(f.server->unexpected(), "");
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

// The connection is lost after DELE, before QUIT's reply: the server kept the
// mail. The next check must still know the mail is kept here and delete it,
// so the identity may leave the journal only once the server confirmed.
TEST(UnconfirmedDeletion, TheNextCheckDeletesWhatIsAlreadyKept) {
    Fixture f;
    f.env.settings.deleteFromServer = true;
    CheckOutcome first = f.check(pop3ServerWithSizes(1) + "C: RETR 1\nS: +OK\n" + mailReply(1) +
                                 "C: DELE 1\nS: +OK\nC: QUIT\n");
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(f.downloads().size(), 1u);

    CheckOutcome second = f.check(pop3ServerWithSizes(1) + "C: TOP 1 1\nS: +OK\n" + mailReply(1) +
                                  "C: DELE 1\nS: +OK\nC: QUIT\nS: +OK bye\n");
    EXPECT_TRUE(second.ok) << second.reason;
    EXPECT_EQ(f.downloads().size(), 1u) << "kept once, not fetched again";
    EXPECT_EQ(LoadSeenIds(f.uidlFile(), "Box"), std::vector<std::string>{"UID1"});
}

}  // namespace
}  // namespace viv
