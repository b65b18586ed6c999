// The account check, the mail actions and "murex --check-once" against a real
// Dovecot on 127.0.0.1, over POP3 and IMAP, plain and TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "base/Strings.h"
#include "checker/ListRebuild.h"
#include "checker/MailActions.h"
#include "checker/MailCheck.h"
#include "checker/MailPage.h"
#include "net/SslClientContext.h"
#include "platform/Files.h"
#include "store/IdentityStore.h"
#include "testing/DovecotServer.h"

namespace viv {

using store::LoadSeenIds;
namespace {

// The five mails put on the server in SetUp. Several tests count on exactly five of them.
const char* kFixtures[] = {"plain.eml", "attachment.eml", "encoded-words.eml", "spam.eml",
                           "received-date.eml"};

// An unreadable fixture gives an empty string, which makes the byte comparisons against it fail.
std::string fixture(const std::string& name) {
    auto r = readWholeFile(std::string(VIV_TEST_DATA) + "/mails/" + name, 1 << 20);
    return r ? *r : std::string();
}

// Each parameter pairs a protocol with plain or TLS transport. name becomes the test-name suffix.
struct Proto {
    const char* name;
    AccountKind kind;
    bool tls;
};

void PrintTo(const Proto& c, std::ostream* os) {
    *os << c.name;
}

class MailCheckIntegration : public ::testing::TestWithParam<Proto> {
  protected:
    // Each test gets a new server holding the five fixtures. SSL_CERT_FILE points at that server's
    // CA, and freeSsl is called after setting it; TearDown unsets the variable and calls freeSsl
    // again.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server_.start(&error)) << error;
        ::setenv("SSL_CERT_FILE", server_.caFile().c_str(), 1);
        net::SslClientContext::freeSsl();
        for (const char* f : kFixtures) server_.addMail(fixture(f));
        env_.folder = home_.path();
        // With an empty spam text nothing is marked as spam; only the spam test sets one.
        env_.settings.spamText = "";
        account_.kind = GetParam().kind;
        account_.name = std::string("Box ") + GetParam().name;
        account_.server = "127.0.0.1";
        account_.user = server_.user();
        account_.password = server_.password();
        account_.useSsl = GetParam().tls;
        account_.waitSeconds = 10;
        // Must come after kind and useSsl are set, because portFor chooses from both.
        account_.port = portFor(server_, account_.kind, account_.useSsl);
    }
    void TearDown() override {
        ::unsetenv("SSL_CERT_FILE");
        net::SslClientContext::freeSsl();
    }
    // Maps the four protocol and TLS combinations to the server's four ports.
    static int portFor(const testing::DovecotServer& s, AccountKind kind, bool tls) {
        if (kind == AccountKind::Pop3)
            return tls ? s.pop3sPort() : s.pop3Port();
        return tls ? s.imapsPort() : s.imapPort();
    }
    // A fresh MailCheckState on each call means only two things carry between checks: the account
    // state, updated by applyCheckOutcome with the current time, and the seen-id file in home_.
    CheckOutcome check() {
        MailCheckState state;
        CheckOutcome o = CheckMailAccount(account_.settings(), state, env_);
        applyCheckOutcome(account_.state(), o, std::time(nullptr));
        return o;
    }
    std::set<std::string> subjects(const std::vector<MailListItem>& items) {
        std::set<std::string> out;
        for (const auto& i : items) out.insert(i.subject);
        return out;
    }

    testing::DovecotServer server_;
    TempDir home_;
    CheckEnvironment env_;
    MailAccount account_;
};

// The first check must see all five mails as new, and the second none. One added mail then shows
// up as the only new one, at the top of the list.
TEST_P(MailCheckIntegration, FirstCheckListsAllAsNewAndTheSecondNothing) {
    CheckOutcome first = check();
    ASSERT_TRUE(first.ok) << first.reason;
    EXPECT_EQ(first.newMailCount, 5);
    ASSERT_EQ(first.items.size(), 5u);
    EXPECT_EQ(account_.newMailCount, 5);
    // Highest number first, with decoded headers and sizes from the server.
    EXPECT_EQ(first.items[0].number, 5);
    EXPECT_EQ(first.items[4].number, 1);
    std::map<std::string, MailListItem> bySubject;
    for (const auto& i : first.items) bySubject[i.subject] = i;
    ASSERT_TRUE(bySubject.count("Grüße aus Köln")) << "decoded subject missing";
    EXPECT_EQ(bySubject["Grüße aus Köln"].from, "Jörg Müller <joerg@example.org>");
    EXPECT_TRUE(bySubject["The report"].hasAttachments);
    EXPECT_FALSE(bySubject["Lunch on Friday"].hasAttachments);
    EXPECT_EQ(bySubject["Lunch on Friday"].dateText, "2024.03.05");
    EXPECT_EQ(bySubject["No date header"].dateText, "2024.03.09");
    // The size text must equal the fixture's byte count, as reported by the server.
    EXPECT_EQ(bySubject["Lunch on Friday"].sizeText, std::to_string(fixture("plain.eml").size()));

    // The seen ids are saved in the same order as the listed items.
    std::vector<std::string> stored = LoadSeenIds(uidlPathIn(home_.path()), account_.name);
    ASSERT_EQ(stored.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(stored[i], first.items[i].uid);

    CheckOutcome second = check();
    ASSERT_TRUE(second.ok) << second.reason;
    EXPECT_EQ(second.newMailCount, 0);
    ASSERT_EQ(second.items.size(), 5u);
    for (const auto& i : second.items) EXPECT_FALSE(i.isNew);

    server_.addGeneratedMails(1);
    CheckOutcome third = check();
    ASSERT_TRUE(third.ok) << third.reason;
    EXPECT_EQ(third.newMailCount, 1);
    EXPECT_TRUE(third.items[0].isNew);
    // The single generated mail has subject "Message 1" and is the highest-numbered mail, so it
    // comes first.
    EXPECT_EQ(third.items[0].subject, "Message 1");
}

// The same state is kept from the check into the delete action. Rows 1 and 3 are chosen;
// afterwards the page, the server and a new check must all hold only the other three mails.
TEST_P(MailCheckIntegration, DeleteOnServerRemovesExactlyTheChosenMails) {
    MailCheckState state;
    CheckOutcome first = CheckMailAccount(account_, state, env_);
    ASSERT_TRUE(first.ok) << first.reason;
    MailPage page;
    page.rows = rebuildList(first.items, MailCheckType::AllMail);
    std::set<std::string> chosen = {page.rows[1].subject, page.rows[3].subject};
    MailSelection selection = selectionOf(page, {1, 3});
    ActionOutcome del = DeleteSelectedOnServer(account_, state, selection, env_, false);
    ASSERT_TRUE(del.ok) << del.reason;
    EXPECT_EQ(del.deleted, selection.rows);
    removeDeletedRows(page, del.deleted);
    EXPECT_EQ(page.rows.size(), 3u);
    for (const auto& row : page.rows) EXPECT_EQ(chosen.count(row.subject), 0u) << row.subject;
    EXPECT_EQ(server_.mailFiles().size(), 3u);
    CheckOutcome after = check();
    ASSERT_TRUE(after.ok) << after.reason;
    ASSERT_EQ(after.items.size(), 3u);
    for (const auto& s : subjects(after.items)) EXPECT_EQ(chosen.count(s), 0u) << s;
}

// The five downloads are compared as a multiset, because dwnld1 to dwnld5 need not follow the
// fixture order. The server must be empty afterwards.
TEST_P(MailCheckIntegration, DownloadsAreByteIdenticalAndDeletedOnlyAfterStoring) {
    env_.settings.downloadMailbox = true;
    env_.settings.deleteFromServer = true;
    CheckOutcome out = check();
    ASSERT_TRUE(out.ok) << out.reason;
    EXPECT_EQ(out.downloads, 5);
    std::multiset<std::string> want, got;
    for (const char* f : kFixtures) want.insert(fixture(f));
    for (int n = 1; n <= 5; ++n) {
        auto text = readWholeFile(home_.file("dwnld" + std::to_string(n) + ".eml"), 1 << 20);
        ASSERT_TRUE(text.ok()) << "dwnld" << n << ".eml missing";
        got.insert(*text);
    }
    EXPECT_EQ(got, want);
    EXPECT_TRUE(server_.mailFiles().empty());
}

TEST_P(MailCheckIntegration, FailedStoreLeavesTheServerCopy) {
    env_.settings.downloadMailbox = true;
    env_.settings.deleteFromServer = true;
    // A file where the folder should be: nothing can be stored there.
    env_.folder = home_.write("not-a-folder", "x");
    CheckOutcome out = check();
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, 13);
    EXPECT_EQ(out.downloads, 0);
    EXPECT_EQ(server_.mailFiles().size(), 5u);
}

// The spam text "sale" must match "Big SALE today only" despite the different case. That mail is
// listed but not new.
TEST_P(MailCheckIntegration, SpamIsSeenOrDeletedByTheSettings) {
    env_.settings.spamFilter = true;
    env_.settings.spamText = "sale";
    CheckOutcome kept = check();
    ASSERT_TRUE(kept.ok) << kept.reason;
    EXPECT_EQ(kept.newMailCount, 4);
    ASSERT_EQ(kept.items.size(), 5u);
    for (const auto& i : kept.items) EXPECT_EQ(i.isNew, i.subject != "Big SALE today only") << i.subject;

    // Removing the seen-id file makes all five mails unseen again before the check with
    // deleteSpam, which then deletes the spam mail from the server.
    std::filesystem::remove(uidlPathIn(home_.path()));
    env_.settings.deleteSpam = true;
    CheckOutcome deleted = check();
    ASSERT_TRUE(deleted.ok) << deleted.reason;
    EXPECT_EQ(deleted.items.size(), 4u);
    EXPECT_EQ(subjects(deleted.items).count("Big SALE today only"), 0u);
    EXPECT_EQ(server_.mailFiles().size(), 4u);
}

// Only the "Lunch on Friday" row is saved. It must become dwnld1.eml, byte for byte equal to
// plain.eml, and the server keeps all five mails.
TEST_P(MailCheckIntegration, SaveToInboxAndViewFetchTheWholeMail) {
    MailCheckState state;
    CheckOutcome first = CheckMailAccount(account_, state, env_);
    ASSERT_TRUE(first.ok) << first.reason;
    MailPage page;
    page.rows = rebuildList(first.items, MailCheckType::AllMail);
    size_t plain = 0;
    while (plain < page.rows.size() && page.rows[plain].subject != "Lunch on Friday") ++plain;
    ASSERT_LT(plain, page.rows.size());
    ActionOutcome saved = SaveSelectedToInbox(account_, state, selectionOf(page, {plain}), env_);
    ASSERT_TRUE(saved.ok) << saved.reason;
    EXPECT_EQ(saved.saved, 1);
    EXPECT_EQ(home_.read("dwnld1.eml"), fixture("plain.eml"));
    EXPECT_EQ(server_.mailFiles().size(), 5u);
}

// Runs every TEST_P four times: POP3 and IMAP, each plain and over TLS.
INSTANTIATE_TEST_SUITE_P(Protocols, MailCheckIntegration,
                         ::testing::Values(Proto{"pop3", AccountKind::Pop3, false},
                                           Proto{"pop3s", AccountKind::Pop3, true},
                                           Proto{"imap", AccountKind::Imap, false},
                                           Proto{"imaps", AccountKind::Imap, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace viv
