// The update check and the webmail-data upgrade against a local service that
// serves its reply and the archive.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../unit/update/ZipMaker.h"
#include "TestSite.h"
#include "platform/Files.h"
#include "proto/http/HttpClient.h"
#include "proto/http/SharedHttpClient.h"
#include "testing/TempDir.h"
#include "update/UpdateService.h"
#include "webmail/WebmailEngine.h"

namespace viv::update {
namespace {

// The bool parameter selects the platform HTTP engine, both for updateConfigFor and for the
// webmail engine.
class UpdateServiceTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        makeFolders(dir_.file("files"));
        // webdat.zip carries a new rule and version 12. evil.zip pairs a harmless entry with one
        // whose path climbs two folders above where it is unpacked.
        ASSERT_TRUE(viv::testing::makeZip(
            dir_.file("files/webdat.zip"),
            {{"new.rul", "module_name=new\n"}, {"webmail.ini", "[WEBMAIL]\nVERSION=12\n"}}));
        ASSERT_TRUE(
            viv::testing::makeZip(dir_.file("files/evil.zip"), {{"ok.rul", "x"}, {"../../x", "evil"}}));
        site_ = std::make_unique<viv::testing::TestSite>(dir_.path(), viv::testing::sharedCertificateFolder(),
                                                         dir_.file("reply.txt"), dir_.file("files"));
        ASSERT_TRUE(site_->running());
        // reply.txt is written only after the site is running, because its URL needs the site's
        // HTTP port.
        dir_.write("reply.txt",
                   "WEBMVER: 000012\nWEBMREL: 2026-11-30\nWEBMURL: " + site_->http() + "/files/webdat.zip\n");
        // One old rule is present, so the engine counts 1 rule before the upgrade and 2 after it.
        dir_.write("home/rule/old.rul", "module_name=old\n");
        dir_.write("home/murex.ini", "[SETTING]\nUPDATEURL=" + site_->http() + "/service.php\n");
        for (const char* v :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
    }
    // The config is rebuilt on every call, so it picks up a murex.ini rewritten during a test.
    UpdateConfig config() { return updateConfigFor(dir_.file("home"), GetParam()); }

    TempDir dir_;
    std::unique_ptr<viv::testing::TestSite> site_;
};

TEST_P(UpdateServiceTest, CheckThenUpgradeAndReload) {
    UpdateOutcome o = CheckForUpdate(config());
    ASSERT_EQ(o.kind, UpdateKind::NewWebmailData);
    // The six-digit WEBMVER "000012" is shown as "00.00.12".
    EXPECT_EQ(o.version, "(WebMail data) 00.00.12");
    EXPECT_EQ(o.release, "2026-11-30");
    EXPECT_EQ(o.url, site_->http() + "/files/webdat.zip");
    http::HttpClient probe(http::defaultConnector());
    // The site reports the last request made to its service, which shows exactly what the check
    // sent.
    ASSERT_TRUE(probe.Open("GET", site_->http() + "/last-service-request"));
    ASSERT_TRUE(probe.Send(std::nullopt));
    EXPECT_EQ(probe.body(), "mode=vcheck&op1=30806&op2=eng&webdata=1");

    webmail::EngineOptions eo;
    eo.usePlatformHttp = GetParam();
    webmail::WebmailEngine engine(eo);
    // The engine is loaded before the upgrade. It sees new.rul only after reloadRules, where the
    // new rule sits at index 1.
    engine.loadRules(dir_.file("home/rule"));
    ASSERT_EQ(engine.ruleCount(), 1u);

    UpgradeResult up = UpgradeWebmailData(config(), o.url);
    ASSERT_TRUE(up.ok) << up.reason;
    EXPECT_EQ(up.message, "WebMail data upgrade success!");
    EXPECT_EQ(dir_.read("home/rule/new.rul"), "module_name=new\n");
    // The downloaded archive is removed once it has been unpacked.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("home/$webdat.zip")));
    EXPECT_EQ(webmailDataVersion(dir_.file("home")), 12);
    ASSERT_TRUE(engine.reloadRules(dir_.file("home/rule")));
    EXPECT_EQ(engine.ruleCount(), 2u);
    EXPECT_EQ(engine.rule(1)->module_name, "new");
}

// Each failing URL is tried in turn. The test requires the failure kind, no leftover archive,
// nothing unpacked from evil.zip, and old.rul untouched.
TEST_P(UpdateServiceTest, FailedUpgradesLeaveNoArchiveAndNoChange) {
    struct Case {
        std::string url;
        ErrorKind failure;
    } cases[] = {
        {site_->http() + "/files/missing.zip", ErrorKind::Refused},  // 404
        {site_->http() + "/files/evil.zip", ErrorKind::Malformed},   // an entry climbs out
        {"ftp://127.0.0.1/x.zip", ErrorKind::Malformed},
        {"http://127.0.0.1:1/x.zip", ErrorKind::Transport},  // nobody listens
    };
    for (const Case& c : cases) {
        const std::string& url = c.url;
        SCOPED_TRACE(url);
        UpgradeResult up = UpgradeWebmailData(config(), url);
        EXPECT_FALSE(up.ok);
        EXPECT_EQ(up.failure, c.failure) << up.reason;
        EXPECT_EQ(up.message, "Upgrade of WebMail data was failed");
        EXPECT_FALSE(std::filesystem::exists(dir_.file("home/$webdat.zip")));
        EXPECT_FALSE(std::filesystem::exists(dir_.file("home/rule/ok.rul")));
        EXPECT_EQ(dir_.read("home/rule/old.rul"), "module_name=old\n");
    }
    // With the service URL on a port nobody listens on, the check itself fails with its own
    // message.
    dir_.write("home/murex.ini", "[SETTING]\nUPDATEURL=http://127.0.0.1:1/service.php\n");
    EXPECT_EQ(CheckForUpdate(config()).message, "Failed to read upgrade information.");
}

TEST_P(UpdateServiceTest, AnArchiveThatCannotBeSavedIsALocalFileFailure) {
    // A folder where the archive goes: the download succeeds, saving it fails.
    ASSERT_TRUE(makeFolders(dir_.file("home/$webdat.zip")));
    UpgradeResult up = UpgradeWebmailData(config(), site_->http() + "/files/webdat.zip");
    EXPECT_FALSE(up.ok);
    EXPECT_EQ(up.message, "Upgrade of WebMail data was failed");
    EXPECT_EQ(up.failure, ErrorKind::LocalFile) << up.reason;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("home/rule/new.rul")));
    EXPECT_EQ(dir_.read("home/rule/old.rul"), "module_name=old\n");
}

// The parameter false runs as own_http and true as platform_http.
INSTANTIATE_TEST_SUITE_P(Transports, UpdateServiceTest, ::testing::Values(false, true),
                         [](const auto& v) { return std::string(v.param ? "platform_http" : "own_http"); });

}  // namespace
}  // namespace viv::update
