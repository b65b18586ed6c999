#pragma once
// The web check of one webmail account, and the report page's commands that
// reach the site (delete selected, save selected), on the worker side.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "webmail/WebmailEngine.h"

namespace viv::webmail {

struct WebCheckSettings {
    bool downloadMailbox = false;  // DownloadMailbox
    bool deleteServer = false;     // DeleteServer
    bool spamFilter = false;       // the subject filter is on
    bool deleteSpam = false;       // DeleteSpam
    int pageLimit = 2;             // WebPageLimit
    std::function<bool(std::string_view subject)> isSpam;
    std::string dataFolder;  // where uidl.ini and the downloads live
};

struct WebReportRow {
    std::string sender, subject, date, size, uid;
    bool attach = false;
    int mailbox = 0;
    size_t position = 0;  // in the engine's list
    bool unread = false;
    bool isNew = false;
};

struct WebCheckResult {
    int error = 0;  // a CheckError; 0 on success
    int newMailCount = 0;
    int downloaded = 0;  // files written for the Inbox (start the importer when > 0)
    std::vector<WebReportRow> rows;
};

// Logs in, lists, filters spam, finds new mail against the account's
// uidl.ini section, downloads (and deletes on the site) when asked, rewrites
// the section and logs out. rule -1: kErrNoRule.
WebCheckResult checkWebAccount(WebmailEngine& engine, int rule, const std::string& user,
                               const std::string& password, const std::string& uidlSection,
                               const WebCheckSettings& settings);

struct SelectedMail {
    std::string uid;
    int mailbox = 0;
};

// Deletes the selected mails on the site; returns the positions (in
// `selected`) whose deletion succeeded. error: kErrOperation when the rule
// cannot delete or the login failed.
struct SelectedResult {
    int error = 0;
    std::vector<size_t> done;
};
SelectedResult deleteSelected(WebmailEngine& engine, int rule, const std::string& user,
                              const std::string& password, const std::vector<SelectedMail>& selected);
// Downloads the selected mails into the data folder for the Inbox.
SelectedResult saveSelected(WebmailEngine& engine, int rule, const std::string& user,
                            const std::string& password, const std::vector<SelectedMail>& selected,
                            const std::string& dataFolder);

}  // namespace viv::webmail
