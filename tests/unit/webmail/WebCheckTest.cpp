/*
 * Runs checkWebAccount and the selected-message commands against a fake site. Together they check
 * one full account check: login, listing across pages, new-mail counting, downloading, deleting,
 * logout, and the seen-identity file "uidl.ini". The fixture serves a two-page list with items a,
 * b, c and d. Their mail and delete pages are set up to give success, a 404, or no page at all.
 * Each test changes settings_ or site_.pages, calls check(), and then reads back the result rows,
 * the stored files, the saved identities and the requests recorded in site_.
 */
#include <gtest/gtest.h>

#include "FakeTransport.h"
#include "base/CheckError.h"
#include "store/IdentityStore.h"
#include "testing/TempDir.h"
#include "webmail/WebCheck.h"

namespace viv::webmail {

using store::LoadSeenIds;
using store::SaveSeenIds;
namespace {

using testing::FakePage;
using testing::FakeSite;
using testing::FakeTransport;

// Login posts the user name, and listing follows the "Next" link. An item's uid sits in <i>, its
// subject in <s>, and it is unread when <u> holds "new". [UID] is filled into the download and
// delete addresses.
const char* kRule =
    "login_url=http://h/login\nlogin_data=u=[USER]\n"
    "mail_url=http://h/list\nnextpage_find=Next\n"
    "item_start=<li>\nitem_end=</li>\nitem_uid_from=<i>\nitem_uid_to=</i>\nitem_subject_from=<s>\n"
    "item_subject_to=</s>\nitem_unread_from=<u>\nitem_unread_to=</u>\nitem_unread_value=new\n"
    "down_url=http://h/m?id=[UID]\ndelete_url=http://h/del?id=[UID]\nlogout_url=http://h/logout\n";

// Builds one list item whose subject is "Subject " plus the uid; the unread marker is "new" or
// "old".
std::string li(const std::string& uid, bool unread) {
    return "<li><i>" + uid + "</i><s>Subject " + uid + "</s><u>" + (unread ? "new" : "old") + "</u></li>";
}

class WebCheckUnit : public ::testing::Test {
  protected:
    void SetUp() override {
        // c has no mail page, b's mail page answers 404, and d's delete page answers 404. These
        // set the download and delete outcomes the tests expect.
        site_.pages = {{"http://h/login", FakePage("ok")},
                       {"http://h/list", FakePage(li("a", true) + li("b", true) + li("c", false) +
                                                  "<a href='/list2'>Next</a>")},
                       {"http://h/list2", FakePage(li("d", true))},
                       {"http://h/m?id=a", FakePage("Subject: a\n\nA")},
                       {"http://h/m?id=b", FakePage("gone", 404)},
                       {"http://h/m?id=d", FakePage("Subject: d\n\nD")},
                       {"http://h/del?id=a", FakePage("ok")},
                       {"http://h/del?id=d", FakePage("no", 404)},
                       {"http://h/logout", FakePage("bye")}};
        EngineOptions o;
        // Every session the engine opens gets a FakeTransport over site_, so the tests read all
        // requests back from site_.requests.
        o.transportFactory = [this] { return std::make_unique<FakeTransport>(site_); };
        engine_ = std::make_unique<WebmailEngine>(o);
        engine_->addRule(parseRule(kRule));
        settings_.dataFolder = dir_.path();
        // With no page limit set here, both list pages are read.
        settings_.pageLimit = 0;
    }
    // Identities stored under the "wMSGID" key in the data folder.
    std::vector<std::string> ids() { return LoadSeenIds(dir_.file("uidl.ini"), "wMSGID"); }
    WebCheckResult check() { return checkWebAccount(*engine_, 0, "u", "p", "wMSGID", settings_); }

    TempDir dir_;
    FakeSite site_;
    std::unique_ptr<WebmailEngine> engine_;
    WebCheckSettings settings_;
};

TEST_F(WebCheckUnit, NewMailDownloadsAndIdentities) {
    dir_.write("dwnld1.eml", "earlier");
    ASSERT_TRUE(SaveSeenIds(dir_.file("uidl.ini"), "wMSGID", {"A"}));  // case is ignored
    settings_.downloadMailbox = true;
    settings_.deleteServer = true;
    // The rows are a, b, c and d in list order. a is already known through the stored "A", c is
    // read, and b and d are new. dwnld1.eml already exists, so d is written to dwnld2.eml.
    WebCheckResult r = check();
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.newMailCount, 2);  // b and d; a is known, c is read
    EXPECT_FALSE(r.rows[0].isNew);
    EXPECT_TRUE(r.rows[1].isNew);
    EXPECT_FALSE(r.rows[2].unread);
    // b answers 404: skipped, yet remembered; d is stored after the file that was there.
    EXPECT_EQ(r.downloaded, 1);
    EXPECT_EQ(dir_.read("dwnld2.eml"), "Subject: d\n\nD");
    // The identity of every listed item is saved, with a kept as listed rather than as the stored
    // "A".
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Deleted after the download: only d (b was never stored).
    EXPECT_EQ(std::count(site_.requests.begin(), site_.requests.end(), "GET http://h/del?id=d"), 1);
    EXPECT_EQ(std::count(site_.requests.begin(), site_.requests.end(), "GET http://h/del?id=b"), 0);
    EXPECT_EQ(site_.requests.back(), "GET http://h/logout");
}

// With the second list page gone the check still succeeds with the first page's three rows. The
// stored d and x, though not listed, are kept beside a, b and c.
TEST_F(WebCheckUnit, LaterPageFailureKeepsTheKnownIdentities) {
    site_.pages.erase("http://h/list2");
    ASSERT_TRUE(SaveSeenIds(dir_.file("uidl.ini"), "wMSGID", {"d", "x"}));
    WebCheckResult r = check();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c", "d", "x"}));
}

TEST_F(WebCheckUnit, FailuresLeaveTheIdentitiesAlone) {
    ASSERT_TRUE(SaveSeenIds(dir_.file("uidl.ini"), "wMSGID", {"old"}));
    // A missing list page gives kErrConnect and a missing login page gives kErrOperation. Rule
    // index 3, when only one rule is loaded, gives kErrNoRule.
    site_.pages.erase("http://h/list");
    EXPECT_EQ(check().error, kErrConnect);
    site_.pages.erase("http://h/login");
    EXPECT_EQ(check().error, kErrOperation);
    EXPECT_EQ(checkWebAccount(*engine_, 3, "u", "p", "wMSGID", settings_).error, kErrNoRule);
    EXPECT_EQ(ids(), (std::vector<std::string>{"old"}));
}

TEST_F(WebCheckUnit, FirstItemSeenMarksAllSeenAndSpamIsMarkedSeen) {
    // The first item is read, so no item counts as new even though b is unread.
    site_.pages["http://h/list"] = FakePage(li("a", false) + li("b", true));
    site_.pages.erase("http://h/list2");
    EXPECT_EQ(check().newMailCount, 0);
    site_.pages["http://h/list"] = FakePage(li("e", true) + li("f", true));
    settings_.spamFilter = true;
    // Both items are unread, but the spam check matches f's subject, so only e counts as new and
    // f's row loses its unread mark.
    settings_.isSpam = [](std::string_view s) { return s == "Subject f"; };
    WebCheckResult r = check();
    EXPECT_EQ(r.newMailCount, 1);
    EXPECT_FALSE(r.rows[1].unread);
}

TEST_F(WebCheckUnit, SelectedCommands) {
    // The done lists hold indices into the selection. a's delete succeeds and d's answers 404; b's
    // download answers 404 and d is saved as the first numbered file.
    auto del = deleteSelected(*engine_, 0, "u", "p", {{"a", 0}, {"d", 0}});
    EXPECT_EQ(del.done, (std::vector<size_t>{0}));
    auto save = saveSelected(*engine_, 0, "u", "p", {{"b", 0}, {"d", 0}}, dir_.path());
    EXPECT_EQ(save.done, (std::vector<size_t>{1}));
    EXPECT_EQ(dir_.read("dwnld1.eml"), "Subject: d\n\nD");
    EngineOptions o;
    o.transportFactory = [this] { return std::make_unique<FakeTransport>(site_); };
    WebmailEngine bare(o);
    // A rule with only a login address offers neither command, so both return kErrOperation.
    bare.addRule(parseRule("login_url=http://h/login\n"));
    EXPECT_EQ(deleteSelected(bare, 0, "u", "p", {{"a", 0}}).error, kErrOperation);
    EXPECT_EQ(saveSelected(bare, 0, "u", "p", {{"a", 0}}, dir_.path()).error, kErrOperation);
}

}  // namespace
}  // namespace viv::webmail
