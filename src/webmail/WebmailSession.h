#pragma once
// Carries out what one rule describes against its site: login (before-steps,
// credentials request, login-steps), listing with paging, download, delete
// and logout. One session per loaded rule; at most one is logged in at a time
// (the engine sees to that). Not thread-safe: one webmail operation at a time.
#include <memory>
#include <string>
#include <vector>

#include "webmail/WebMailItem.h"
#include "webmail/WebTransport.h"
#include "webmail/WebmailRule.h"

namespace viv::webmail {

class WebmailSession {
  public:
    static constexpr int kMaxPagesPerMailbox = 100;

    // traceFolder: where the page trace goes when the rule asks for it (the
    // data folder's "trace" folder).
    WebmailSession(WebmailRule rule, std::unique_ptr<WebTransport> transport, std::string traceFolder = {});

    const WebmailRule& rule() const { return rule_; }
    // A rule reload replaces the rule in place (never during an operation).
    void setRule(WebmailRule rule) { rule_ = std::move(rule); }
    WebTransport& transport() { return *transport_; }

    // Login with the account's credentials; true when every step's request succeeded.
    bool Login(const std::string& user, const std::string& password);
    // The request primitives: placeholders "[SERVER]" and "[KEY]" replaced as
    // the rule expects, then the transport's GET / POST; the current server
    // follows the host the request ended on.
    bool RequestGet(std::string url, const std::string& header);
    bool RequestPost(std::string url, std::string body, const std::string& header);
    // The last response body into the page (replacing or appending) and the trace.
    void TakePage(bool append);
    // Posts the named form of the current page to its action.
    bool FormSubmit(const std::string& name);

    // Reads every mailbox's list pages into items (emptied first). False when
    // the first page cannot be fetched and nothing was found.
    bool List(std::vector<WebMailItem>& items);
    // pageLimit 0: no limit besides kMaxPagesPerMailbox.
    void setPageLimit(int limit) { pageLimit_ = limit; }
    // True when the last List ended early because a page failed.
    bool listEndedEarly() const { return listEndedEarly_; }

    // The message text of uid, or the empty text on failure (also when the
    // final status was not 2xx or the body did not arrive whole).
    std::string Download(const std::string& uid, int mailbox);
    bool Delete(const std::string& uid, int mailbox);
    void Logout();
    void Reset();

    const std::string& page() const { return page_; }
    const std::string& currentServer() const { return server_; }
    const std::string& currentUrl() const { return url_; }
    const std::string& currentKey() const { return key_; }
    bool loggedOut() const { return loggedOut_; }
    // Why the last request or form step failed: the site refused (a status
    // the client gives up on), its page lacked what the rule needs
    // (Malformed), the connection failed (Transport) or a stop.
    ErrorKind failureKind() const { return failureKind_; }

  private:
    bool runStep(const RuleStep& step);
    void findKey(const std::string& finder);
    std::string nextPageUrl(const std::string& requestUrl, int& counter, bool& more);
    std::string withMailbox(std::string url, int mailbox) const;
    bool fetchForDownloadValue(const std::string& uid);
    void writeTrace();

    WebmailRule rule_;
    std::unique_ptr<WebTransport> transport_;
    std::string traceFolder_;
    std::string server_, url_, key_, page_;
    bool loggedOut_ = false;
    int traceCounter_ = 0;
    int pageLimit_ = 2;
    bool listEndedEarly_ = false;
    ErrorKind failureKind_ = ErrorKind::Unknown;
};

// Replaces every occurrence of from in s.
void replaceAllIn(std::string& s, std::string_view from, std::string_view to);

// A file name made of [A-Za-z0-9._-] only, without leading dots ("_" when nothing is left).
std::string traceFileName(std::string_view name);

}  // namespace viv::webmail
