/*
 * Asks the update service whether a newer program or newer webmail data exists, and installs new
 * webmail data. CheckForUpdate builds the request from the program and rule-folder versions and
 * fetches the reply over one of two HTTP transports. outcomeOfReply turns the parsed reply into
 * what the user is shown. UpgradeWebmailData downloads an archive to a file in the program folder
 * and hands it to installRuleArchive.
 */
#include "update/UpdateService.h"

#include <unistd.h>

#include "base/Strings.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "proto/http/CurlHttpEngine.h"
#include "proto/http/HttpUrl.h"
#include "proto/http/PageFetcher.h"
#include "proto/http/SharedHttpClient.h"
#include "update/RuleArchive.h"
#include "update/UpdateReply.h"

namespace viv::update {

namespace {

const char* kFailedRead = "Failed to read upgrade information.";

// Every failure of a check comes out as this one outcome, whatever its cause.
UpdateOutcome failed() {
    UpdateOutcome o;
    o.kind = UpdateKind::Failed;
    o.title = "Error";
    o.message = kFailedRead;
    return o;
}

// Fetches url (POST when body is given) on the configured transport; the
// body of a 200 response, or an error.
Result<std::string> fetch(const UpdateConfig& c, const std::string& url, const std::string* body) {
    // usePlatformHttp picks the curl engine; otherwise the page fetcher on the default connector
    // is used. Both honour the stop flag, and any status other than 200 becomes a Refused error.
    if (c.usePlatformHttp) {
        http::CurlHttpEngine e;
        e.setStopFlag(c.stop);
        if (Status got = body ? e.Post(url, *body, "") : e.Get(url, ""); !got)
            return got.error();
        if (e.statusCode() != 200)
            return makeError(1, "status " + std::to_string(e.statusCode()), ErrorKind::Refused);
        return e.body();
    }
    http::PageFetcher f(http::defaultConnector());
    f.client().setStopFlag(c.stop);
    if (Status got = body ? f.Post(url, *body) : f.Get(url); !got)
        return got.error();
    if (f.client().statusCode() != 200)
        return makeError(1, "status " + std::to_string(f.client().statusCode()), ErrorKind::Refused);
    return f.client().body();
}

}  // namespace

UpdateConfig updateConfigFor(const std::string& programFolder, bool usePlatformHttp) {
    UpdateConfig c;
    c.programFolder = programFolder;
    c.usePlatformHttp = usePlatformHttp;
    // An UPDATEURL in murex.ini replaces the default service address only when it is not empty.
    std::string url = ProfileFile(joinPath(programFolder, "murex.ini")).getString("SETTING", "UPDATEURL");
    if (!url.empty())
        c.serviceUrl = url;
    return c;
}

int webmailDataVersion(const std::string& programFolder) {
    int v =
        ProfileFile(joinPath(joinPath(programFolder, "rule"), "webmail.ini")).getInt("WEBMAIL", "VERSION", 0);
    // A missing or zero VERSION is sent as 1.
    return v == 0 ? 1 : v;
}

std::string updateRequestBody(int webdata) {
    // The program version is sent as a number, so leading zeros drop: "030806" would be sent as
    // 30806.
    return format("mode=vcheck&op1=%d&op2=eng&webdata=%d", std::atoi(kProgramVersion), webdata);
}

UpdateOutcome outcomeOfReply(std::string_view text) {
    UpdateReply r = parseUpdateReply(text);
    // UPTODATE decides before anything else, even when a version line was malformed, and the
    // dialog then shows this program's own version and build date.
    if (r.upToDate) {
        UpdateOutcome o;
        o.kind = UpdateKind::UpToDate;
        o.title = "Your version is up to date.";
        o.message = format("Latest Version: %s\nRelease Date: %s", dottedVersion(kProgramVersion).c_str(),
                           kBuildDate);
        return o;
    }
    if (!r.received || r.malformed)
        return failed();
    UpdateOutcome o;
    o.title = "Vivorizud Upgrade";
    o.message = "There is new version.";
    // A webmail URL takes precedence, so a reply naming both a new program and new webmail data is
    // reported as webmail data.
    if (!r.webUrl.empty()) {
        o.kind = UpdateKind::NewWebmailData;
        o.version = "(WebMail data) " + r.webVersion;
        o.release = r.webRelease;
        o.url = r.webUrl;
    } else {
        o.kind = UpdateKind::NewProgram;
        o.version = r.version;
        o.release = r.release;
        o.url = r.downloadUrl;
    }
    // Only web addresses are ever opened or fetched.
    if (!http::isWebAddress(o.url) || !http::HttpUrl::parse(o.url))
        return failed();
    return o;
}

UpdateOutcome CheckForUpdate(const UpdateConfig& config) {
    std::string body = updateRequestBody(webmailDataVersion(config.programFolder));
    auto reply = fetch(config, config.serviceUrl, &body);
    if (!reply)
        return failed();
    return outcomeOfReply(*reply);
}

UpgradeResult UpgradeWebmailData(const UpdateConfig& config, const std::string& archiveUrl) {
    UpgradeResult r;
    r.message = "Upgrade of WebMail data was failed";
    // The download is saved atomically under this fixed name with mode 0600, and it is unlinked
    // after the install whether the install succeeded or not.
    const std::string archive = joinPath(config.programFolder, "$webdat.zip");
    // A non-web address fails before anything is fetched.
    if (!http::isWebAddress(archiveUrl)) {
        r.reason = "not an http or https address";
        r.failure = ErrorKind::Malformed;
        return r;
    }
    auto data = fetch(config, archiveUrl, nullptr);
    if (!data) {
        r.reason = data.error().text;
        r.failure = data.error().kind;
        return r;
    }
    Status saved = writeFileAtomically(archive, *data, 0600);
    if (!saved) {
        ::unlink(archive.c_str());
        r.reason = saved.error().text;
        r.failure = saved.error().kind;
        return r;
    }
    Status installed = installRuleArchive(archive, joinPath(config.programFolder, "rule"));
    ::unlink(archive.c_str());
    if (!installed) {
        r.reason = installed.error().text;
        r.failure = installed.error().kind;
        return r;
    }
    r.ok = true;
    r.message = "WebMail data upgrade success!";
    return r;
}

}  // namespace viv::update
