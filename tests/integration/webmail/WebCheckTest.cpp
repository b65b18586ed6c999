// Whole web checks against the test site, over HTTP and HTTPS, through the
// program's own HTTP client and through the platform HTTP engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestSite.h"
#include "base/CheckError.h"
#include "platform/Files.h"
#include "platform/IniDocument.h"
#include "proto/http/HttpClient.h"
#include "proto/http/SharedHttpClient.h"
#include "store/IdentityStore.h"
#include "testing/TempDir.h"
#include "webmail/RuleFolder.h"
#include "webmail/RuleScramble.h"
#include "webmail/WebCheck.h"
#include "webmail/WebTransport.h"
#include "webmail/WebmailRule.h"
#include "webmail/WebmailSession.h"

namespace viv::webmail {

using store::LoadSeenIds;
using store::SaveSeenIds;
namespace {

const char* kUser = "me user";
const char* kPassword = "p&ss w";

class WebSiteTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_FALSE(viv::testing::sharedCertificateFolder().empty()); }

    void SetUp() override {
        site_ =
            std::make_unique<viv::testing::TestSite>(dir_.path(), viv::testing::sharedCertificateFolder());
        ASSERT_TRUE(site_->running()) << dir_.read("site.log");
        makeFolders(dir_.file("data/rule"));
    }

    // Installs the rules with the site's address: intpages.rul over http,
    // the scrambled nextlink.eru over https.
    void installRules() {
        std::string src = std::string(VIV_TEST_DATA) + "/webmail/rules/";
        std::string rul = readWholeFile(src + "intpages.rul", 1 << 20).value();
        replaceAllIn(rul, "@BASE@", site_->http());
        ASSERT_TRUE(writeFileAtomically(dir_.file("data/rule/intpages.rul"), rul));
        std::string eru = unscrambleRule(readWholeFile(src + "nextlink.eru", 1 << 20).value());
        replaceAllIn(eru, "@BASE@", site_->https());
        ASSERT_TRUE(writeFileAtomically(dir_.file("data/rule/nextlink.eru"), scrambleRule(eru)));
    }

    std::unique_ptr<WebmailEngine> engine(bool platformHttp) {
        EngineOptions o;
        o.usePlatformHttp = platformHttp;
        o.client = &client_;
        o.traceFolder = dir_.file("data/trace");
        auto e = std::make_unique<WebmailEngine>(o);
        e->loadRules(dir_.file("data/rule"));
        return e;
    }

    WebCheckSettings settings(bool download) {
        WebCheckSettings s;
        s.downloadMailbox = download;
        s.pageLimit = 0;
        s.dataFolder = dir_.file("data");
        return s;
    }

    int countDownloads() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_.file("data")))
            if (e.path().filename().string().starts_with("dwnld"))
                ++n;
        return n;
    }

    TempDir dir_;
    std::unique_ptr<viv::testing::TestSite> site_;
    http::HttpClient client_{http::defaultConnector()};
};

struct Variant {
    const char* name;
    int rule;  // 0: page counter over http; 1: next links over https (from the .eru)
    bool platformHttp;
};

class WebCheckVariants : public WebSiteTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(WebCheckVariants, FirstCheckFindsAllSecondFindsNothingNew) {
    installRules();
    auto e = engine(GetParam().platformHttp);
    ASSERT_EQ(e->ruleCount(), 2u);
    const int rule = GetParam().rule;
    ASSERT_EQ(e->rule(rule)->module_name, rule == 0 ? "testsite_int" : "testsite_next");

    WebCheckResult first = checkWebAccount(*e, rule, kUser, kPassword, "acctMSGID", settings(true));
    ASSERT_EQ(first.error, 0);
    ASSERT_EQ(first.rows.size(), 7u);
    EXPECT_EQ(first.newMailCount, 5);  // m1 and m3 are read on the site
    EXPECT_EQ(first.downloaded, 5);
    EXPECT_EQ(countDownloads(), 5);
    EXPECT_EQ(first.rows[0].uid, "m7");
    EXPECT_EQ(first.rows[0].subject.find("Test mail 7") != std::string::npos, true);
    EXPECT_TRUE(first.rows[2].attach);   // m5
    EXPECT_FALSE(first.rows[0].attach);  // m7
    EXPECT_FALSE(first.rows[4].unread);  // m3
    std::string mail = dir_.read("data/dwnld1.eml");
    EXPECT_NE(mail.find("Subject: Test mail 7"), std::string::npos);
    EXPECT_NE(mail.find("\n\nBody of mail 7."), std::string::npos);
    if (rule == 0) {
        // "Grüße &#xD55C;" from a UTF-8 page, in the local code page (UTF-8 here).
        EXPECT_EQ(first.rows[1].subject,
                  "Gr\xC3\xBC\xC3\x9F"
                  "e \xED\x95\x9C Test mail 6");
    }
    auto ids = LoadSeenIds(dir_.file("data/uidl.ini"), "acctMSGID");
    EXPECT_EQ(ids, (std::vector<std::string>{"m7", "m6", "m5", "m4", "m3", "m2", "m1"}));

    WebCheckResult second = checkWebAccount(*e, rule, kUser, kPassword, "acctMSGID", settings(true));
    ASSERT_EQ(second.error, 0);
    EXPECT_EQ(second.rows.size(), 7u);
    EXPECT_EQ(second.newMailCount, 0);
    EXPECT_EQ(second.downloaded, 0);
    EXPECT_EQ(countDownloads(), 5);
}

TEST_P(WebCheckVariants, DeleteAndSaveSelected) {
    installRules();
    auto e = engine(GetParam().platformHttp);
    const int rule = GetParam().rule;
    auto del = deleteSelected(*e, rule, kUser, kPassword, {{"m2", 0}, {"nope", 0}, {"m4", 0}});
    ASSERT_EQ(del.error, 0);
    EXPECT_EQ(del.done, (std::vector<size_t>{0, 2}));  // the unknown one answers 404: the row stays
    auto saved = saveSelected(*e, rule, kUser, kPassword, {{"m5", 0}, {"m2", 0}}, dir_.file("data"));
    EXPECT_EQ(saved.done, (std::vector<size_t>{0}));  // m2 is gone
    EXPECT_NE(dir_.read("data/dwnld1.eml").find("Subject: Test mail 5"), std::string::npos);
    WebCheckResult after = checkWebAccount(*e, rule, kUser, kPassword, "a", settings(false));
    EXPECT_EQ(after.rows.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Transports, WebCheckVariants,
                         ::testing::Values(Variant{"counter_http_own", 0, false},
                                           Variant{"counter_http_platform", 0, true},
                                           Variant{"links_https_own", 1, false},
                                           Variant{"links_https_platform", 1, true}),
                         [](const auto& v) { return std::string(v.param.name); });

TEST_F(WebSiteTest, DownloadThenDeleteOnTheSiteAndWrongPassword) {
    installRules();
    auto e = engine(false);
    WebCheckSettings s = settings(true);
    s.deleteServer = true;
    WebCheckResult r = checkWebAccount(*e, 0, kUser, kPassword, "x", s);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.downloaded, 5);
    http::HttpClient probe(http::defaultConnector());
    ASSERT_TRUE(probe.Open("GET", site_->http() + "/deleted"));
    ASSERT_TRUE(probe.Send(std::nullopt));
    EXPECT_EQ(probe.body(), "m7 m6 m5 m4 m2");

    // A refused password ends in an empty list and leaves uidl.ini alone.
    std::string before = dir_.read("data/uidl.ini");
    WebCheckResult bad = checkWebAccount(*e, 0, kUser, "wrong", "x", s);
    EXPECT_EQ(bad.error, 0);
    EXPECT_TRUE(bad.rows.empty());
    EXPECT_EQ(dir_.read("data/uidl.ini"), before);
    EXPECT_EQ(checkWebAccount(*e, 7, kUser, kPassword, "x", s).error, kErrNoRule);
}

TEST_F(WebSiteTest, FailedLoginsCarryWhatWentWrong) {
    struct Case {
        const char* name;
        std::string rule;
        bool platformHttp;
        ErrorKind kind;
    } cases[] = {
        // The site answers 403 to a page it will not show before the login.
        {"refused page", "before_path=" + site_->http() + "/down?id=1\n", false, ErrorKind::Refused},
        {"nobody listening", "before_path=http://127.0.0.1:1/login\n", false, ErrorKind::Transport},
        {"nobody listening, platform engine", "before_path=http://127.0.0.1:1/login\n", true,
         ErrorKind::Transport},
        // The page came, but without the form the rule posts.
        {"form missing", "before_path=" + site_->http() + "/login\nlogin_path=form://nosuchform\n", false,
         ErrorKind::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebmailSession session(parseRule(c.rule),
                               c.platformHttp ? makeEngineTransport() : makeOwnTransport(client_));
        EXPECT_FALSE(session.Login(kUser, kPassword));
        EXPECT_EQ(session.failureKind(), c.kind);
    }
}

TEST_F(WebSiteTest, LinkDownloadUnwrappedAndTraced) {
    // Only this rule: the unread marker cell does not count, so fields shift by one.
    std::string rul =
        readWholeFile(std::string(VIV_TEST_DATA) + "/webmail/rules/features.rul", 1 << 20).value();
    replaceAllIn(rul, "@BASE@", site_->http());
    ASSERT_TRUE(writeFileAtomically(dir_.file("data/rule/features.rul"), rul));
    for (bool platform : {false, true}) {
        SCOPED_TRACE(platform ? "platform" : "own");
        auto e = engine(platform);
        WebCheckResult r = checkWebAccount(*e, 0, kUser, kPassword, platform ? "p" : "o", settings(true));
        ASSERT_EQ(r.error, 0);
        ASSERT_EQ(r.rows.size(), 7u);
        EXPECT_EQ(r.rows[0].subject, "Test mail 7");
        EXPECT_EQ(r.rows[0].sender, "Sender 7");
        EXPECT_TRUE(r.rows[2].attach);
        EXPECT_EQ(r.downloaded, 7);  // no unread markers in this rule: all unread and new
    }
    // The message exactly as sent, without the wrapping lines and escapes.
    std::string original =
        readWholeFile(std::string(VIV_TEST_DATA) + "/webmail/mails/m7.eml", 1 << 20).value();
    original.pop_back();  // the last line break went with the trailing line
    EXPECT_EQ(dir_.read("data/dwnld1.eml"), original);
    EXPECT_EQ(dir_.read("data/dwnld8.eml"), original);
    // The trace: every page taken, numbered from 0 with each login.
    std::string first = dir_.read("data/trace/testsite_features0.htm");
    EXPECT_TRUE(
        first.starts_with("<!-- VivorIzud: " + site_->http() + "/login : (127.0.0.1) -->\r\n<html><form"))
        << first;
    EXPECT_FALSE(dir_.read("data/trace/testsite_features5.htm").empty());
}

TEST_F(WebSiteTest, SpamDeletedOnTheSiteTakesNoFurtherPart) {
    installRules();
    auto e = engine(true);
    WebCheckSettings s = settings(true);
    s.spamFilter = true;
    s.deleteSpam = true;
    s.isSpam = [](std::string_view subject) { return subject.find("mail 6") != std::string_view::npos; };
    WebCheckResult r = checkWebAccount(*e, 1, kUser, kPassword, "s", s);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.rows.size(), 6u);
    EXPECT_EQ(r.newMailCount, 4);
    EXPECT_EQ(r.downloaded, 4);
}

TEST_F(WebSiteTest, PageLimitListsTwoPages) {
    installRules();
    auto e = engine(false);
    WebCheckSettings s = settings(false);
    s.pageLimit = 2;
    // Known from an earlier check: something the short listing does not show.
    ASSERT_TRUE(SaveSeenIds(dir_.file("data/uidl.ini"), "p", {"m1", "old"}));
    WebCheckResult r = checkWebAccount(*e, 0, kUser, kPassword, "p", s);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.rows.size(), 6u);
    // A page limit is a complete listing as far as the check goes.
    EXPECT_EQ(LoadSeenIds(dir_.file("data/uidl.ini"), "p").size(), 6u);
}

}  // namespace
}  // namespace viv::webmail
