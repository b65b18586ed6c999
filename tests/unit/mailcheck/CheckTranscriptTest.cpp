// The account check and the delete action against scripted POP3 servers:
// what is fetched, what counts as new, what reaches uidl.ini.
#include <gtest/gtest.h>

#include "Pop3Script.h"
#include "base/CheckError.h"
#include "base/Strings.h"
#include "checker/MailActions.h"
#include "checker/MailCheck.h"
#include "checker/MailPage.h"
#include "platform/Files.h"
#include "store/IdentityStore.h"
#include "support/ScriptedStream.h"
#include "testing/TempDir.h"

namespace viv {

using store::LoadSeenIds;
using store::SaveSeenIds;
namespace {

using net::ScriptedStream;

// Builds the scripted LIST exchange for `count` mails, each reported at 100 octets and closed by
// the dot line; list(2) gives "C: LIST", "S: +OK", "S: 1 100", "S: 2 100", "S: .", and list(0)
// gives only the header and the dot. The 100 is what the first check later expects as sizeText.
std::string list(int count) {
    std::string s = "C: LIST\nS: +OK\n";
    for (int i = 1; i <= count; ++i) s += format("S: %d 100\n", i);
    return s + "S: .\n";
}

// Setup shared by one test or one loop pass: a temporary folder for uidl.ini and downloads, a
// scripted server, the connection state, the account, the environment and the page rows. Building
// a fresh Fixture for each case keeps files and learned server flags from carrying over between
// cases.
struct Fixture {
    TempDir dir;
    std::unique_ptr<ScriptedStream> server;
    // The connector ignores its options and wraps whatever `server` holds when the check connects,
    // so replacing `server` before a check points the next connection at the new script. The state
    // object lives as long as the Fixture, so flags it learns, such as uidlSupported or
    // topSupported, carry into later checks.
    MailCheckState state{[this](const net::ConnectOptions&) -> Result<std::unique_ptr<net::Stream>> {
        return std::unique_ptr<net::Stream>(std::make_unique<net::StreamRef>(*server));
    }};
    MailAccount account;
    CheckEnvironment env;
    MailPage page;  // what the user-interface thread shows and hands to the worker
    // The account is POP3 unless a test changes kind. With pop3ItemLimit at 0, every listed mail
    // shows up in these tests, as the three items of the TOP fallback test show.
    Fixture() {
        account.kind = AccountKind::Pop3;
        account.name = "Box";
        account.server = "127.0.0.1";
        account.user = "u";
        account.password = "pw-1234";
        account.waitSeconds = 2;
        env.folder = dir.path();
        env.settings.pop3ItemLimit = 0;
    }
    // Loads the script into a fresh server, then runs the POP3 check with the page's current rows,
    // so rows already shown can spare header fetches. This path always calls CheckPop3Account,
    // which is why the IMAP tests call CheckImapAccount themselves. The outcome is returned even
    // on failure so tests can inspect it.
    CheckOutcome check(const std::string& script) {
        server = ScriptedStream::fromTranscript(script);
        CheckOutcome outcome = CheckPop3Account(account.settings(), state, env, page.rows);
        // Every check must run its script to the end: a check that stopped
        // early or asked for something unscripted is out of step.
        EXPECT_EQ(server->unfinished(), "");
        return outcome;
    }
    std::string uidlFile() { return uidlPathIn(dir.path()); }
};

// Flattens the items into number plus "n" for new or "s" for seen, each followed by a space. New
// mails 2 and 1 give "2n 1n ", and no items give "".
std::string numbers(const CheckOutcome& o) {
    std::string s;
    for (const auto& i : o.items) s += format("%lld%s ", (long long)i.number, i.isNew ? "n" : "s");
    return s;
}

// A STAT of 0 mails is followed directly by QUIT, with no LIST or UIDL, and with nothing seen,
// uidl.ini is never created.
TEST(Pop3Check, EmptyMailboxLeavesUidlUntouched) {
    Fixture f;
    auto o = f.check("S: +OK\nC: USER u\nS: +OK\nC: PASS pw-1234\nS: +OK\nC: STAT\nS: +OK 0 0\nC: QUIT\n");
    EXPECT_TRUE(o.ok) << o.reason;
    EXPECT_EQ(o.newMailCount, 0);
    EXPECT_TRUE(o.items.empty());
    EXPECT_FALSE(fileExists(f.uidlFile()));
}

// CAPA advertises PIPELINING, so both TOP commands go out in one write, shown as the escaped CR LF
// inside one client line, newest first; the replies then come back in that order. Items and saved
// identities keep the same newest-first order.
TEST(Pop3Check, PipelinedHeadersThenSeenOnTheNextCheck) {
    Fixture f;
    std::string first = pop3ServerWith(2) + list(2) + "C: CAPA\nS: +OK\nS: PIPELINING\nS: .\n" +
                        "C: TOP 2 1\\r\\nTOP 1 1\nS: +OK\n" + mailReply(2) + "S: +OK\n" + mailReply(1) +
                        "C: QUIT\n";
    auto o = f.check(first);
    ASSERT_TRUE(o.ok) << o.reason;
    EXPECT_EQ(numbers(o), "2n 1n ");
    EXPECT_EQ(o.items[0].subject, "Mail 2");
    EXPECT_EQ(o.items[0].sizeText, "100");
    EXPECT_EQ(LoadSeenIds(f.uidlFile(), "Box"), (std::vector<std::string>{"UID2", "UID1"}));
    EXPECT_EQ(f.server->unexpected(), "");

    // The stored identity differs in case only: still seen. The list shows
    // the rows, so nothing is fetched again.
    ASSERT_TRUE(SaveSeenIds(f.uidlFile(), "Box", {"uid2", "UID1"}).ok());
    // Handing the previous items over as page rows lets the second check reuse their subjects
    // instead of sending TOP. The stored "uid2" still matches "UID2", so both mails come back as
    // seen.
    f.page.rows = o.items;
    auto again = f.check(pop3ServerWith(2) + "C: QUIT\n");
    ASSERT_TRUE(again.ok) << again.reason;
    EXPECT_EQ(numbers(again), "2s 1s ");
    EXPECT_EQ(again.items[1].subject, "Mail 1");
    // sent() holds everything the client wrote, so finding no "TOP" in it means no header was
    // fetched.
    EXPECT_EQ(f.server->sent().find("TOP"), std::string::npos);
}

TEST(Pop3Check, RefusedUidlMakesEverythingNewForTheRestOfTheRun) {
    Fixture f;
    std::string tail = list(2) + "C: CAPA\nS: +OK\nS: .\nC: TOP 2 1\nS: +OK\n" + mailReply(2) +
                       "C: TOP 1 1\nS: +OK\n" + mailReply(1) + "C: QUIT\n";
    auto o = f.check(pop3ServerWith(2, false) + tail);
    ASSERT_TRUE(o.ok) << o.reason;
    EXPECT_EQ(o.newMailCount, 2);
    EXPECT_FALSE(f.state.uidlSupported);
    EXPECT_FALSE(o.uidlSupported);  // the page learns it from the outcome
    EXPECT_FALSE(fileExists(f.uidlFile()));
    // No UIDL is sent again in this run.
    std::string noUidl = "S: +OK\nC: USER u\nS: +OK\nC: PASS pw-1234\nS: +OK\nC: STAT\nS: +OK 2 200\n" + tail;
    auto again = f.check(noUidl);
    ASSERT_TRUE(again.ok) << again.reason;
    EXPECT_EQ(again.newMailCount, 2);
    EXPECT_EQ(f.server->sent().find("UIDL"), std::string::npos);
}

// Mail 3 is fetched by TOP. After TOP 2 is refused the client still tries TOP 1, then fetches
// mails 2 and 1 by RETR in the same newest-first order, and topSupported stays false in the state.
TEST(Pop3Check, RefusedTopFallsBackToRetrForTheRest) {
    Fixture f;
    std::string script = pop3ServerWith(3) + list(3) + "C: CAPA\nS: +OK\nS: .\nC: TOP 3 1\nS: +OK\n" +
                         mailReply(3) + "C: TOP 2 1\nS: -ERR no TOP here\nC: TOP 1 1\nS: -ERR no TOP here\n" +
                         "C: RETR 2\nS: +OK\n" + mailReply(2) + "C: RETR 1\nS: +OK\n" + mailReply(1) +
                         "C: QUIT\n";
    auto o = f.check(script);
    ASSERT_TRUE(o.ok) << o.reason;
    EXPECT_EQ(numbers(o), "3n 2n 1n ");
    EXPECT_FALSE(f.state.topSupported);
    EXPECT_EQ(f.server->unexpected(), "");
}

// With a limit of 2 and five mails, only 5 and 4 are examined and saved. CountOnly leaves LIST,
// TOP and RETR out of the script entirely.
TEST(Pop3Check, ItemLimitExaminesTheNewest) {
    Fixture f;
    f.env.settings.pop3ItemLimit = 2;
    f.env.settings.mailCheckType = MailCheckType::CountOnly;  // identities only: nothing is fetched
    auto o = f.check(pop3ServerWith(5) + "C: QUIT\n");
    ASSERT_TRUE(o.ok) << o.reason;
    EXPECT_EQ(numbers(o), "5n 4n ");
    EXPECT_EQ(o.newMailCount, 2);
    EXPECT_EQ(LoadSeenIds(f.uidlFile(), "Box"), (std::vector<std::string>{"UID5", "UID4"}));
}

// With UIDL refused and only downloadMailbox on, the script shows TOP and no RETR, so nothing is
// downloaded.
TEST(Pop3Check, WithoutUidlDownloadsOnlyWhenMailsLeaveTheServer) {
    Fixture f;
    f.env.settings.downloadMailbox = true;
    std::string tail = list(1) + "C: TOP 1 1\nS: +OK\n" + mailReply(1) + "C: QUIT\n";
    auto o = f.check(pop3ServerWith(1, false) + tail);
    ASSERT_TRUE(o.ok) << o.reason;
    EXPECT_EQ(o.downloads, 0);
    EXPECT_FALSE(fileExists(f.dir.file("dwnld1.eml")));

    // Once deleteFromServer is also on, the mail is fetched by RETR, written as dwnld1.eml, then
    // deleted and confirmed at QUIT. The script again has no UIDL because the state remembers the
    // refusal.
    f.env.settings.deleteFromServer = true;
    std::string whole = "S: +OK\nC: USER u\nS: +OK\nC: PASS pw-1234\nS: +OK\nC: STAT\nS: +OK 1 100\n" +
                        list(1) + "C: RETR 1\nS: +OK\n" + mailReply(1) +
                        "C: DELE 1\nS: +OK\nC: QUIT\nS: +OK bye\n";
    auto d = f.check(whole);
    ASSERT_TRUE(d.ok) << d.reason;
    EXPECT_EQ(d.downloads, 1);
    EXPECT_TRUE(fileExists(f.dir.file("dwnld1.eml")));
    EXPECT_EQ(f.server->unexpected(), "");
}

// The stop flag is already set, so the check must fail before connecting. The empty script only
// runs to its end if nothing is sent.
TEST(Pop3Check, StopEndsTheCheckWithoutSaving) {
    Fixture f;
    std::atomic<bool> stop{true};
    f.env.stop = &stop;
    // Stopped before it starts: the check never connects, so the server
    // has nothing to say and must hear nothing.
    auto o = f.check("");
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(fileExists(f.uidlFile()));
}

// Each row pairs a failing step with the error code and reason the outcome must carry: 1 for the
// greeting, 4 for the password, 10 for a STAT reply that lacks the size, and 6 for a connection
// lost during UIDL. The password and STAT rows still expect a QUIT, while the greeting and
// lost-connection rows do not.
TEST(Pop3Check, FailuresEndWithTheirCodes) {
    struct Row {
        const char* name;
        std::string script;
        int error;
        std::string reason;
    } rows[] = {
        {"greeting", "S: -ERR busy\n", 1, "-ERR busy"},
        {"password",
         "S: +OK\nC: USER u\nS: +OK\nC: PASS pw-1234\nS: -ERR [AUTH] Authentication failed.\nC: QUIT\n", 4,
         "-ERR [AUTH] Authentication failed."},
        {"stat", "S: +OK\nC: USER u\nS: +OK\nC: PASS pw-1234\nS: +OK\nC: STAT\nS: +OK 3\nC: QUIT\n", 10,
         "unreadable STAT reply: +OK 3"},
        {"uidl_connection_lost",
         "S: +OK\nC: USER u\nS: +OK\nC: PASS pw-1234\nS: +OK\nC: STAT\nS: +OK 1 1\nC: UIDL\nS: <close>\n", 6,
         "connection closed by the server"},
    };
    for (const Row& r : rows) {
        Fixture f;
        auto o = f.check(r.script);
        EXPECT_FALSE(o.ok) << r.name;
        EXPECT_EQ(o.error, r.error) << r.name;
        EXPECT_EQ(o.reason, r.reason) << r.name;
        // applyCheckOutcome must copy the reason onto the account, leave the new-mail count at 0,
        // and take the status text from checkErrorText for the code.
        applyCheckOutcome(f.account.state(), o, std::time(nullptr));
        EXPECT_EQ(f.account.lastReason, r.reason) << r.name;
        EXPECT_EQ(f.account.newMailCount, 0) << r.name;
        EXPECT_EQ(f.account.statusText, checkErrorText(r.error)) << r.name;
    }
}

// Deleting row 1 (mail 1, UID1) logs in, lists, sends DELE 1 and then QUIT. The row leaves the
// page only when QUIT is answered +OK; a -ERR reply gives error 9, an empty deleted list, and both
// rows stay.
TEST(Pop3Delete, RowsStayUnlessQuitIsConfirmed) {
    for (bool confirmed : {true, false}) {
        Fixture f;
        f.page.rows.resize(2);
        f.page.rows[0].uid = "UID2";
        f.page.rows[0].number = 2;
        f.page.rows[1].uid = "UID1";
        f.page.rows[1].number = 1;
        f.server =
            ScriptedStream::fromTranscript(pop3ServerWith(2) + list(2) + "C: DELE 1\nS: +OK\nC: QUIT\n" +
                                           (confirmed ? "S: +OK bye\n" : "S: -ERR cannot update\n"));
        auto o = DeleteSelectedOnServer(f.account, f.state, selectionOf(f.page, {1}), f.env, false);
        EXPECT_EQ(o.ok, confirmed);
        removeDeletedRows(f.page, o.deleted);
        if (confirmed) {
            EXPECT_EQ(o.deleted, (std::vector<MailRowId>{{"UID1", 1, 0}}));
            ASSERT_EQ(f.page.rows.size(), 1u);
            EXPECT_EQ(f.page.rows[0].uid, "UID2");
        } else {
            EXPECT_EQ(o.error, 9);
            EXPECT_EQ(o.reason, "-ERR cannot update");
            EXPECT_TRUE(o.deleted.empty());
            EXPECT_EQ(f.page.rows.size(), 2u);
        }
    }
}

// UIDL is off in both the state and the page, so deleting by number needs the user's yes. The
// first call answers no and gets a default, failed outcome. The second answers yes but selects one
// row of two, and the worker refuses with the UIDL reason. The third is not asked again and fails
// with error 13.
TEST(Pop3Delete, WithoutUidlOnlyTheWholeListAfterConfirming) {
    Fixture f;
    f.state.uidlSupported = false;
    f.page.uidlSupported = false;
    f.page.rows.resize(2);
    f.page.rows[0].number = 2;
    f.page.rows[1].number = 1;
    f.server = ScriptedStream::fromTranscript("S: +OK\n");
    // The page's delete as the user-interface thread runs it: the question
    // first, then the worker with the answer.
    int asked = 0;
    // Mirrors the interface thread: ask only when the page says the question is needed, record the
    // answer, stop on no, and otherwise pass the recorded confirmation to the worker.
    auto deleteRows = [&](std::vector<size_t> rows, bool answer) {
        if (needsWithoutUidlQuestion(f.page)) {
            ++asked;
            noteWithoutUidlAnswer(f.page, answer);
            if (!answer)
                return ActionOutcome{};
        }
        return DeleteSelectedOnServer(f.account, f.state, selectionOf(f.page, rows), f.env,
                                      withoutUidlConfirmed(f.page));
    };
    auto no = deleteRows({0}, false);
    EXPECT_FALSE(no.ok);
    auto part = deleteRows({0}, true);
    EXPECT_EQ(part.reason, "Cannot delete because this server does not support UIDL.");
    auto again = deleteRows({0}, true);
    EXPECT_EQ(again.error, 13);
    EXPECT_EQ(asked, 2);  // asked once more after the refusal, never after the yes
    EXPECT_EQ(f.server->sent(), "");

    // The worker never deletes by number without the yes, whatever it is
    // handed; it says the question is needed and does nothing.
    auto unasked = DeleteSelectedOnServer(f.account, f.state, selectionOf(f.page, {0, 1}), f.env, false);
    EXPECT_TRUE(unasked.needsWithoutUidlAnswer);
    EXPECT_FALSE(unasked.ok);
    EXPECT_EQ(f.server->sent(), "");
}

// With the whole list selected and confirmed, DELE goes out in ascending number order even though
// the rows were picked as 1 then 0. The deleted ids carry an empty uid and the number, and
// removing them empties the page.
TEST(Pop3Delete, WithoutUidlTheWholeListGoesByNumber) {
    Fixture f;
    f.state.uidlSupported = false;
    f.page.rows.resize(2);
    f.page.rows[0].number = 2;
    f.page.rows[1].number = 1;
    f.server = ScriptedStream::fromTranscript(
        "S: +OK ready\nC: USER u\nS: +OK\nC: PASS pw-1234\nS: +OK\nC: STAT\nS: +OK 2 200\n" + list(2) +
        "C: DELE 1\nS: +OK\nC: DELE 2\nS: +OK\nC: QUIT\nS: +OK bye\n");
    auto o = DeleteSelectedOnServer(f.account, f.state, selectionOf(f.page, {1, 0}), f.env, true);
    ASSERT_TRUE(o.ok) << o.reason;
    EXPECT_EQ(o.deleted, (std::vector<MailRowId>{{"", 1, 0}, {"", 2, 0}}));
    removeDeletedRows(f.page, o.deleted);
    EXPECT_TRUE(f.page.rows.empty());
    EXPECT_EQ(f.server->unexpected(), "");
}

// Shared IMAP opening: greeting, LOGIN with quoted user and password, and SELECT INBOX reporting
// one message.
const char* kImapStart =
    "S: * OK ready\n"
    "C: A001 LOGIN \"u\" \"pw-1234\"\nS: A001 OK\n"
    "C: A002 SELECT INBOX\nS: * 1 EXISTS\nS: A002 OK\n";

// A NO reply to the UID and size FETCH ends the check with error 6 and the tagged reply as the
// reason. No LOGOUT is scripted, and nothing is saved.
TEST(ImapCheck, RefusedUidFetchIsErrorSix) {
    Fixture f;
    f.account.kind = AccountKind::Imap;
    f.server = ScriptedStream::fromTranscript(
        std::string(kImapStart) + "C: A003 FETCH 1:1 (UID RFC822.SIZE)\nS: A003 NO server trouble\n");
    auto o = CheckImapAccount(f.account, f.state, f.env);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, 6);
    EXPECT_EQ(o.reason, "A003 NO server trouble");
    EXPECT_FALSE(fileExists(f.uidlFile()));
}

// The body is fetched and written to dwnld1.eml before STORE marks it \Deleted, and CLOSE then
// ends the mailbox before LOGOUT. The {13} literal is exactly the 13 bytes of "Subject: hi" plus
// CR LF that the file must hold, and UID 77 is what uidl.ini keeps.
TEST(ImapCheck, DownloadIsStoredBeforeItIsMarkedDeletedAndClosed) {
    Fixture f;
    f.account.kind = AccountKind::Imap;
    f.env.settings.downloadMailbox = true;
    f.env.settings.deleteFromServer = true;
    f.server = ScriptedStream::fromTranscript(
        std::string(kImapStart) +
        "C: A003 FETCH 1:1 (UID RFC822.SIZE)\nS: * 1 FETCH (UID 77 RFC822.SIZE 13)\nS: A003 OK\n"
        "C: A004 FETCH 1 BODY[]\nS: * 1 FETCH (BODY[] {13}\nS| Subject: hi\\r\\n\nS: )\nS: A004 OK\n"
        "C: A005 STORE 1 +FLAGS (\\Deleted)\nS: A005 OK\n"
        "C: A006 CLOSE\nS: A006 OK\nC: A007 LOGOUT\nS: * BYE\nS: A007 OK\n");
    auto o = CheckImapAccount(f.account, f.state, f.env);
    ASSERT_TRUE(o.ok) << o.reason;
    EXPECT_EQ(o.downloads, 1);
    EXPECT_EQ(f.dir.read("dwnld1.eml"), "Subject: hi\r\n");
    EXPECT_EQ(f.server->unexpected(), "");
    EXPECT_EQ(LoadSeenIds(f.uidlFile(), "Box"), std::vector<std::string>{"77"});
}

// The page shows 78 and 77, but the UID fetch reports only 77, so only message 1 is flagged and
// expunged. If EXPUNGE is refused, the outcome has error 12, the session ends with CLOSE and
// LOGOUT, and both rows stay.
TEST(ImapDelete, RowsGoOnlyWhenTheExpungeSucceeds) {
    for (bool expunged : {true, false}) {
        Fixture f;
        f.account.kind = AccountKind::Imap;
        f.page.rows.resize(2);
        f.page.rows[0].uid = "78";
        f.page.rows[1].uid = "77";
        f.server = ScriptedStream::fromTranscript(
            std::string(kImapStart) +
            "C: A003 FETCH 1:1 (UID RFC822.SIZE)\nS: * 1 FETCH (UID 77 RFC822.SIZE 13)\nS: A003 OK\n"
            "C: A004 STORE 1 +FLAGS (\\Deleted)\nS: A004 OK\n"
            "C: A005 EXPUNGE\n" +
            (expunged
                 ? "S: * 1 EXPUNGE\nS: A005 OK\n"
                 : "S: A005 NO cannot expunge\nC: A006 CLOSE\nS: A006 OK\nC: A007 LOGOUT\nS: A007 OK\n"));
        auto o = DeleteSelectedOnServer(f.account, f.state, selectionOf(f.page, {0, 1}), f.env, false);
        EXPECT_EQ(o.ok, expunged);
        removeDeletedRows(f.page, o.deleted);
        if (expunged) {
            // 78 is no longer on the server: only 77 was deleted.
            EXPECT_EQ(o.deleted, (std::vector<MailRowId>{{"77", 0, 0}}));
            ASSERT_EQ(f.page.rows.size(), 1u);
            EXPECT_EQ(f.page.rows[0].uid, "78");
        } else {
            EXPECT_EQ(o.error, 12);
            EXPECT_EQ(o.reason, "A005 NO cannot expunge");
            EXPECT_EQ(f.page.rows.size(), 2u);
        }
    }
}

}  // namespace
}  // namespace viv
