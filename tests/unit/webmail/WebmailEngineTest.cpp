/*
 * Checks that WebmailEngine keeps at most one rule session logged in, that logging in to another
 * rule logs out the current one and empties the item list, and that capability checks follow the
 * rule's addresses. It also checks that reloadRules refuses while an Operation object is alive and
 * otherwise replaces rules by module_name. Sessions talk to a fake site whose recorded requests
 * the tests inspect.
 */
#include <gtest/gtest.h>

#include "FakeTransport.h"
#include "testing/TempDir.h"
#include "webmail/RuleScramble.h"
#include "webmail/WebmailEngine.h"

namespace viv::webmail {
namespace {

using testing::FakePage;
using testing::FakeSite;
using testing::FakeTransport;

// Site a has login, logout, a one-item list and a mail page for uid 1; site b has only a login
// page and an empty list page.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EngineOptions o;
        o.transportFactory = [this] { return std::make_unique<FakeTransport>(site_); };
        engine_ = std::make_unique<WebmailEngine>(o);
        site_.pages = {
            {"http://a/login", FakePage("a")},   {"http://a/out", FakePage("bye")},
            {"http://b/login", FakePage("b")},   {"http://a/list", FakePage("<li><i>1</i><s>x</s></li>")},
            {"http://b/list", FakePage("none")}, {"http://a/d?u=1", FakePage("mail")}};
    }
    FakeSite site_;
    std::unique_ptr<WebmailEngine> engine_;
};

TEST_F(EngineTest, OneSessionLoggedInAtATime) {
    engine_->addRule(parseRule(
        "module_name=a\nlogin_url=http://a/login\nlogout_url=http://a/out\nmail_url=http://a/list\n"
        "item_start=<li>\nitem_uid_from=<i>\nitem_uid_to=</i>\nitem_subject_from=<s>\nitem_subject_to=</s>\n"
        "down_url=http://a/d?u=[UID]\n"));
    engine_->addRule(parseRule("module_name=b\nlogin_url=http://b/login\nmail_url=http://b/list\n"));
    // EngineList and EngineLogin return 1 on success. A list with no one logged in gives -1, and a
    // login to an unknown rule index gives 0.
    EXPECT_EQ(engine_->EngineList(2), -1);  // nobody logged in
    EXPECT_EQ(engine_->EngineLogin(5, "u", "p"), 0);
    ASSERT_EQ(engine_->EngineLogin(0, "u", "p"), 1);
    ASSERT_EQ(engine_->EngineList(2), 1);
    ASSERT_EQ(engine_->items().size(), 1u);
    EXPECT_EQ(engine_->EngineDownload("1", 0), "mail");
    // Rule a has a download address but no delete address, and rule b has neither, so EngineDelete
    // fails with 0.
    EXPECT_TRUE(engine_->EngineCanDownload(0));
    EXPECT_FALSE(engine_->EngineCanDownload(1));
    EXPECT_FALSE(engine_->EngineCanDelete(0));
    EXPECT_EQ(engine_->EngineDelete("1", 0), 0);
    // Logging in to b logs a out first (its logout address is requested) and empties the list.
    ASSERT_EQ(engine_->EngineLogin(1, "u", "p"), 1);
    EXPECT_EQ(site_.requests[site_.requests.size() - 2], "GET http://a/out");
    EXPECT_TRUE(engine_->items().empty());
    EXPECT_EQ(engine_->currentSession(), 1);
    // Logging out leaves no current session, and session 0 keeps the logged-out mark from the
    // switch to b.
    engine_->EngineLogout();
    EXPECT_EQ(engine_->currentSession(), -1);
    EXPECT_TRUE(engine_->session(0)->loggedOut());
}

// The folder holds a plain rule named a and a scrambled rule named c.
TEST_F(EngineTest, ReloadReplacesByNameOnlyWhenNoOperationRuns) {
    TempDir dir;
    dir.write("x.rul", "module_name=a\nbase_url=http://new/\n");
    dir.write("y.eru", scrambleRule("module_name=c\n"));
    engine_->addRule(parseRule("module_name=a\nbase_url=http://old/\n"));
    {
        // While this Operation object lives, reloadRules returns false and the loaded rule keeps
        // its old base_url.
        WebmailEngine::Operation running(*engine_);
        EXPECT_FALSE(engine_->reloadRules(dir.path()));
        EXPECT_EQ(engine_->rule(0)->base_url, "http://old/");
    }
    // Rule a is replaced in place, c is appended, and rule() returns null for any index outside
    // the list.
    ASSERT_TRUE(engine_->reloadRules(dir.path()));
    ASSERT_EQ(engine_->ruleCount(), 2u);
    EXPECT_EQ(engine_->rule(0)->base_url, "http://new/");
    EXPECT_EQ(engine_->rule(1)->module_name, "c");
    EXPECT_EQ(engine_->rule(2), nullptr);
    EXPECT_EQ(engine_->rule(-1), nullptr);
}

}  // namespace
}  // namespace viv::webmail
