// The user-interface thread's side of the worker seam: copies of the
// selection for a job, the outcomes applied to the account and its page, and
// the web page commands that take the settings and return outcomes.
#include <gtest/gtest.h>

#include "base/CheckError.h"
#include "checker/ListRebuild.h"
#include "checker/MailPage.h"
#include "checker/WebAccountCheck.h"
#include "testing/TempDir.h"
#include "unit/webmail/FakeTransport.h"
#include "webmail/WebmailRule.h"

namespace viv {
namespace {

// Each row gets a subject of "uid#number", e.g. row("b", 2, 1) gives "b#2", so later checks can
// tell which rows survived; the mailbox is left out of the subject and is checked apart.
MailListItem row(const char* uid, int64_t number, int mailbox = 0) {
    MailListItem r;
    r.uid = uid;
    r.number = number;
    r.mailbox = mailbox;
    r.subject = std::string(uid) + "#" + std::to_string(number);
    return r;
}

// selectionOf turns indices into the page's rows into MailRowId identities {uid, number, mailbox}.
// The cases show that the given order is kept, a repeated index adds its row once, any index past
// the rows empties the whole selection, and wholeList is true only when every row was chosen.
TEST(MailPage, SelectionIsACopyOfTheRowsByIdentity) {
    MailPage page;
    page.rows = {row("a", 3), row("b", 2, 1), row("c", 1)};
    struct Case {
        std::vector<size_t> selected;
        std::vector<MailRowId> rows;
        bool wholeList;
    } cases[] = {
        {{1}, {{"b", 2, 1}}, false},
        {{2, 0}, {{"c", 1, 0}, {"a", 3, 0}}, false},                    // the order given
        {{0, 0, 1, 2}, {{"a", 3, 0}, {"b", 2, 1}, {"c", 1, 0}}, true},  // each once
        {{0, 3}, {}, false},                                            // past the rows: nothing
        {{}, {}, false},
    };
    for (const Case& c : cases) {
        MailSelection s = selectionOf(page, c.selected);
        // The count of selected indices is streamed so a failing case can be told from the others.
        EXPECT_EQ(s.rows, c.rows) << c.selected.size();
        EXPECT_EQ(s.wholeList, c.wholeList) << c.selected.size();
    }
    // The copy does not change with the page.
    MailSelection s = selectionOf(page, {0});
    // Clearing the page after taking the selection shows that s holds its own identities and does
    // not point into page.rows.
    page.rows.clear();
    EXPECT_EQ(s.rows[0].uid, "a");
}

TEST(MailPage, DeletedRowsGoByIdentityWhereverTheyAreNow) {
    MailPage page;
    page.rows = {row("a", 3), row("b", 2, 1), row("b", 2, 2), row("", 1), row("", 4)};
    // Sorted after the selection was taken: identities still find them.
    sortRows(page.rows, ListColumn::Subject, true);
    // The two "b" rows differ only in mailbox, and the two empty-uid rows differ only in number.
    // So only the full triple removes a row, and an identity missing from the page removes
    // nothing. The rows left keep their sorted order: "b#2", "a#3", "#1" is descending by bytes,
    // since '#' is below 'a'.
    removeDeletedRows(page, {{"b", 2, 2}, {"", 4, 0}, {"zz", 9, 0}});
    std::vector<std::string> left;
    for (const auto& r : page.rows) left.push_back(r.subject + "/" + std::to_string(r.mailbox));
    EXPECT_EQ(left, (std::vector<std::string>{"b#2/1", "a#3/0", "#1/0"}));
    // Uid comparison is case-sensitive, and an empty uid matches no other uid even when the
    // numbers agree.
    EXPECT_FALSE(isSameMail(row("a", 1), {"A", 1, 0}));  // identities are exact
    EXPECT_FALSE(isSameMail(row("", 1), {"x", 1, 0}));
}

TEST(MailPage, CheckOutcomeAppliedToTheAccountAndPage) {
    const std::time_t now = std::time(nullptr);
    MailAccount account;
    account.lastReason = "old";
    CheckOutcome good;
    good.ok = true;
    good.newMailCount = 1;
    good.reason = "cannot save uidl.ini: disk full";  // a note, not a failure
    good.uidlSupported = false;
    good.items = {row("old", 1), row("new", 2)};
    good.items[0].date = 100;
    good.items[1].date = 200;
    good.items[1].isNew = true;
    // ok decides the outcome, so lastReason is cleared and the note in reason is dropped.
    // newMailCount is copied, and statusText comes from checkStatusText with the same count and
    // time.
    applyCheckOutcome(account.state(), good, now);
    EXPECT_EQ(account.newMailCount, 1);
    EXPECT_EQ(account.lastReason, "");
    EXPECT_EQ(account.statusText, checkStatusText(1, now));

    MailPage page;
    CheckOutcome shown = good;
    showCheckResult(page, shown, MailCheckType::AllMail, false);
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].uid, "new");  // newest first
    EXPECT_FALSE(page.uidlSupported);
    // uidlSupported false raises the without-UIDL question. A false answer leaves it pending and
    // unconfirmed, and only a true answer clears it and confirms.
    EXPECT_TRUE(needsWithoutUidlQuestion(page));
    noteWithoutUidlAnswer(page, false);
    EXPECT_TRUE(needsWithoutUidlQuestion(page));
    EXPECT_FALSE(withoutUidlConfirmed(page));
    noteWithoutUidlAnswer(page, true);
    EXPECT_FALSE(needsWithoutUidlQuestion(page));
    EXPECT_TRUE(withoutUidlConfirmed(page));
    CheckOutcome web = good;
    showCheckResult(page, web, MailCheckType::NewMail, true);  // only new; the site's order stays
    // NewMail keeps only the row with isNew set, so one of the two rows remains.
    ASSERT_EQ(page.rows.size(), 1u);

    struct Failure {
        int error;
        bool ok;
        std::string status;
    } failures[] = {
        {kErrPassword, false, std::string(checkErrorText(kErrPassword))},
        {kErrNone, false, std::string(checkErrorText(kErrOperation))},  // stopped
    };
    // The account still holds the count of 1 from the success above, so the first failure proves
    // the count is reset to 0. An outcome with ok false but error kErrNone is shown with the
    // kErrOperation text.
    for (const Failure& f : failures) {
        CheckOutcome bad;
        bad.ok = f.ok;
        bad.error = f.error;
        bad.reason = "why";
        applyCheckOutcome(account.state(), bad, now);
        EXPECT_EQ(account.newMailCount, 0) << f.error;
        EXPECT_EQ(account.lastReason, "why") << f.error;
        EXPECT_EQ(account.statusText, f.status) << f.error;
    }
}

// The site's list page has two items. Item a has a full date and a size of "9.5K". Item b has the
// text "yesterday" and "10.0 MB", no m?id=b page, and a delete that answers 404. Item b therefore
// fails both download and delete.
class WebPageCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        using webmail::testing::FakePage;
        site_.pages = {{"http://h/login", FakePage("ok")},
                       {"http://h/list", FakePage("<li><i>a</i><s>A</s><d>Tue, 5 Mar 2024 09:15:00 +0000</d>"
                                                  "<z>9.5K</z></li><li><i>b</i><s>B</s><d>yesterday</d>"
                                                  "<z>10.0 MB</z></li>")},
                       {"http://h/m?id=a", FakePage("Subject: a\n\nA")},
                       {"http://h/del?id=a", FakePage("ok")},
                       {"http://h/del?id=b", FakePage("no", 404)},
                       {"http://h/logout", FakePage("bye")}};
        webmail::EngineOptions o;
        // Each transport the engine asks for reads site_ through the captured this. site_ is
        // declared before engine_, so it is destroyed after it.
        o.transportFactory = [this] { return std::make_unique<webmail::testing::FakeTransport>(site_); };
        engine_ = std::make_unique<webmail::WebmailEngine>(o);
        engine_->addRule(webmail::parseRule(
            "login_url=http://h/login\nlogin_data=u=[USER]\nmail_url=http://h/list\n"
            "item_start=<li>\nitem_end=</li>\nitem_uid_from=<i>\nitem_uid_to=</i>\nitem_subject_from=<s>\n"
            "item_subject_to=</s>\nitem_date_from=<d>\nitem_date_to=</d>\nitem_size_from=<z>\n"
            "item_size_to=</z>\ndown_url=http://h/m?id=[UID]\ndelete_url=http://h/del?id=[UID]\n"
            "logout_url=http://h/logout\n"));
        // webmailType 0 picks the one rule added above; the delete test shows -1 failing with
        // kErrNoRule.
        account_.kind = AccountKind::Webmail;
        account_.name = "w";
        account_.user = "u";
        account_.webmailType = 0;
        // Downloads are written into dir_, which the save test reads back.
        env_.folder = dir_.path();
        env_.settings.webPageLimit = 0;
    }

    TempDir dir_;
    webmail::testing::FakeSite site_;
    std::unique_ptr<webmail::WebmailEngine> engine_;
    MailAccountSettings account_;
    CheckEnvironment env_;
};

// The check keeps the site's texts and adds values parsed from them: "9.5K" is 9.5 × 1024 = 9728
// bytes, "10.0 MB" is 10 × 1048576 = 10485760, and the full date becomes 1709630100. "yesterday"
// stays as text with no date value.
TEST_F(WebPageCommands, CheckRowsCarryTheSiteTextsAndTheirValues) {
    CheckOutcome o = CheckWebAccount(account_, env_, *engine_);
    ASSERT_TRUE(o.ok) << o.reason;
    ASSERT_EQ(o.items.size(), 2u);
    EXPECT_EQ(o.items[0].sizeText, "9.5K");
    EXPECT_EQ(o.items[0].sizeBytes, 9728);
    EXPECT_EQ(o.items[0].date, 1709630100);
    EXPECT_EQ(o.items[1].sizeBytes, 10485760);
    EXPECT_EQ(o.items[1].dateText, "yesterday");
    EXPECT_FALSE(o.items[1].date);
    sortRows(o.items, ListColumn::Size, true);
    // Descending by size puts b, at 10 MB, before a, at 9.5 KB.
    EXPECT_EQ(o.items[0].uid, "b");
}

TEST_F(WebPageCommands, DeleteAndSaveReturnWhatTheSiteDid) {
    MailPage page;
    CheckOutcome o = CheckWebAccount(account_, env_, *engine_);
    ASSERT_TRUE(o.ok) << o.reason;
    showCheckResult(page, o, MailCheckType::AllMail, true);
    MailSelection both = selectionOf(page, {0, 1});

    // Saving b fails because the site has no download page for it. The outcome is still ok, with a
    // count of 1, and a's mail goes to the first free name, dwnld1.eml.
    ActionOutcome saved = SaveSelectedFromWeb(account_, both, env_, *engine_);
    EXPECT_TRUE(saved.ok);
    EXPECT_EQ(saved.saved, 1);  // b cannot be downloaded
    EXPECT_EQ(dir_.read("dwnld1.eml"), "Subject: a\n\nA");

    ActionOutcome deleted = DeleteSelectedOnWeb(account_, both, *engine_);
    EXPECT_TRUE(deleted.ok);
    // deleted lists only the identities the site accepted. Item a answered "ok" and item b
    // answered 404; a carries number 1 from the check.
    EXPECT_EQ(deleted.deleted, (std::vector<MailRowId>{{"a", 1, 0}}));
    removeDeletedRows(page, deleted.deleted);
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].uid, "b");

    MailAccountSettings noRule = account_;
    noRule.webmailType = -1;
    // With no rule, deleting is refused with kErrOperation and its text, and nothing is reported
    // as deleted. A check with the same settings reports kErrNoRule instead.
    ActionOutcome refused = DeleteSelectedOnWeb(noRule, both, *engine_);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, kErrOperation);
    EXPECT_EQ(refused.reason, checkErrorText(kErrOperation));
    EXPECT_TRUE(refused.deleted.empty());
    EXPECT_EQ(CheckWebAccount(noRule, env_, *engine_).error, kErrNoRule);
}

}  // namespace
}  // namespace viv
