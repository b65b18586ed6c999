/*
 * Checks how outcomeOfReply turns the update service's line-based reply into an UpdateOutcome.
 * Also checks how the request body and service address come from files in a program folder. Every
 * failing reply must give the same error title and message. The up-to-date case reports the
 * running version 03.08.06 of 2011-02-25, whatever the reply carried.
 */
#include <gtest/gtest.h>

#include "testing/TempDir.h"
#include "update/UpdateReply.h"
#include "update/UpdateService.h"

namespace viv::update {
namespace {

TEST(UpdateReply, Outcomes) {
    struct Case {
        const char* name;
        std::string reply;
        UpdateKind kind;
        const char* version;
        const char* release;
        const char* url;
    } cases[] = {
        {"up_to_date_wins_over_earlier_version", "VERSION: 040000\nUPTODATE\n", UpdateKind::UpToDate, "", "",
         ""},
        {"new_program", "VERSION: 040102 \r\nRELEASE: 2026-12-01\nDOWNURL: http://h/setup.exe\n",
         UpdateKind::NewProgram, "04.01.02", "2026-12-01", "http://h/setup.exe"},
        {"new_webmail_data",
         "VERSION: 030806\nWEBMVER: 000012\nWEBMREL: 2026-11-30\nWEBMURL: https://h/w.zip\n",
         UpdateKind::NewWebmailData, "(WebMail data) 00.00.12", "2026-11-30", "https://h/w.zip"},
        {"nothing_received", "hello\n", UpdateKind::Failed, "", "", ""},
        {"empty", "", UpdateKind::Failed, "", "", ""},
        {"short_version", "VERSION: 12\n", UpdateKind::Failed, "", "", ""},
        {"colonless_version", "VERSION 040102\nDOWNURL: http://h/x\n", UpdateKind::Failed, "", "", ""},
        {"version_colon_at_end", "VERSION:", UpdateKind::Failed, "", "", ""},
        {"download_not_web", "VERSION: 040102\nDOWNURL: file:///etc/passwd\n", UpdateKind::Failed, "", "",
         ""},
        {"archive_javascript", "WEBMVER: 000012\nWEBMURL: javascript:x\n", UpdateKind::Failed, "", "", ""},
        {"long_line_cut", "VERSION: 040102" + std::string(5000, '9') + "\nDOWNURL: http://h/x\n",
         UpdateKind::NewProgram, nullptr, "", "http://h/x"},
    };
    // In these cases, VERSION needs a colon and six digits and is shown as dotted pairs after
    // trailing blanks and CR are dropped. Download addresses must be http or https. WEBMVER
    // reports webmail data when VERSION equals the running 030806.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateOutcome o = outcomeOfReply(c.reply);
        EXPECT_EQ(o.kind, c.kind);
        if (c.kind == UpdateKind::Failed) {
            EXPECT_EQ(o.message, "Failed to read upgrade information.");
            EXPECT_EQ(o.title, "Error");
            continue;
        }
        if (c.kind == UpdateKind::UpToDate) {
            EXPECT_EQ(o.message, "Latest Version: 03.08.06\nRelease Date: 2011-02-25");
            EXPECT_EQ(o.title, "Your version is up to date.");
            continue;
        }
        if (c.version)
            EXPECT_EQ(o.version, c.version);
        else
            EXPECT_EQ(o.version.size(), 1023u - 9 + 2);  // line cut at 1023 bytes, two dots added
        EXPECT_EQ(o.release, c.release);
        EXPECT_EQ(o.url, c.url);
        EXPECT_EQ(o.message, "There is new version.");
    }
}

// webmailDataVersion reads VERSION from rule/webmail.ini. A missing file and a value of 0 both
// give 1. The body sends that number as webdata, next to op1=30806, the running version without
// its leading zero.
TEST(UpdateReply, RequestBodyAndWebmailDataVersion) {
    TempDir dir;
    EXPECT_EQ(webmailDataVersion(dir.path()), 1);
    EXPECT_EQ(updateRequestBody(webmailDataVersion(dir.path())), "mode=vcheck&op1=30806&op2=eng&webdata=1");
    dir.write("rule/webmail.ini", "[WEBMAIL]\nVERSION=0\n");
    EXPECT_EQ(webmailDataVersion(dir.path()), 1);
    dir.write("rule/webmail.ini", "[WEBMAIL]\nVERSION=12\n");
    EXPECT_EQ(webmailDataVersion(dir.path()), 12);
    // Without murex.ini the default service address applies. UPDATEURL in its SETTING section
    // replaces that address.
    EXPECT_EQ(updateConfigFor(dir.path(), false).serviceUrl, kDefaultServiceUrl);
    dir.write("murex.ini", "[SETTING]\nUPDATEURL=http://127.0.0.1:1/service.php\n");
    EXPECT_EQ(updateConfigFor(dir.path(), false).serviceUrl, "http://127.0.0.1:1/service.php");
}

}  // namespace
}  // namespace viv::update
