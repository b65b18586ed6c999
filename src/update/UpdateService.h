#pragma once
// The update check: asks the service whether a newer program or newer
// webmail data exists, and upgrades the webmail data from its archive. The
// outcome is a value with the texts the user is shown; the dialog belongs to
// the tray program.
#include <atomic>
#include <string>

#include "base/Result.h"

namespace viv::update {

inline constexpr const char* kProgramVersion = "030806";
inline constexpr const char* kBuildDate = "2011-02-25";
inline constexpr const char* kDefaultServiceUrl = "https://update.vivorizud.org/service.php";
inline constexpr const char* kHomePage = "https://www.vivorizud.org/";

struct UpdateConfig {
    std::string serviceUrl = kDefaultServiceUrl;  // murex.ini [SETTING] UPDATEURL overrides it
    bool usePlatformHttp = true;                  // UseMsHttp
    std::string programFolder;                    // holds "rule" and the archive
    const std::atomic<bool>* stop = nullptr;
};

// The configuration of the programs: the service URL from murex.ini in programFolder.
UpdateConfig updateConfigFor(const std::string& programFolder, bool usePlatformHttp);

enum class UpdateKind { Failed, UpToDate, NewProgram, NewWebmailData };

struct UpdateOutcome {
    UpdateKind kind = UpdateKind::Failed;
    std::string title;    // message title, or the dialog's title
    std::string message;  // message text (Failed, UpToDate) or the dialog's text
    std::string version;  // the dialog's "Version:" field
    std::string release;  // the dialog's "Release:" field
    std::string url;      // download or archive address (http or https only; else Failed)
};

// The webmail-data version: [WEBMAIL] VERSION of "rule/webmail.ini"; 0 or missing counts as 1.
int webmailDataVersion(const std::string& programFolder);

// The request body "mode=vcheck&op1=%d&op2=eng&webdata=%d".
std::string updateRequestBody(int webdata);

// Posts the request and turns the reply into the outcome.
UpdateOutcome CheckForUpdate(const UpdateConfig& config);
// The outcome of a reply text (also used by CheckForUpdate).
UpdateOutcome outcomeOfReply(std::string_view reply);

struct UpgradeResult {
    bool ok = false;
    std::string message;  // "WebMail data upgrade success!" or "Upgrade of WebMail data was failed"
    std::string reason;   // why it failed, in plain words
    // What failed: the site said no (Refused), the archive or address made no
    // sense (Malformed), the connection (Transport), Stopped, or a local file.
    ErrorKind failure = ErrorKind::Unknown;
};

// Downloads the archive (status 200 only) to "$webdat.zip" in the program
// folder, installs it into "rule" and deletes the archive in every case. The
// caller reloads the rules after a success.
UpgradeResult UpgradeWebmailData(const UpdateConfig& config, const std::string& archiveUrl);

}  // namespace viv::update
