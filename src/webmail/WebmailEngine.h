#pragma once
// The webmail engine of the checker: one session per loaded rule, at most one
// of them logged in, and the current mail list. Entry points take the rule's
// position in the list. Only one webmail operation runs at a time (the
// checker's worker); a rule reload waits for a moment when none runs.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "webmail/WebMailItem.h"
#include "webmail/WebmailSession.h"

namespace viv::http {
class HttpClient;
}

namespace viv::webmail {

struct EngineOptions {
    // True: every session has its own platform HTTP engine ("UseMsHttp").
    // False: every session goes through `client` (the program's shared client).
    bool usePlatformHttp = true;
    http::HttpClient* client = nullptr;
    bool acceptUntrusted = false;
    std::string traceFolder;  // the data folder's "trace" folder
    const std::atomic<bool>* stop = nullptr;
    // Makes each session's transport instead of the two above (tests).
    std::function<std::unique_ptr<WebTransport>()> transportFactory;
};

class WebmailEngine {
  public:
    explicit WebmailEngine(EngineOptions options);
    ~WebmailEngine();

    // Start-up: every rule file of the folder becomes a session, in loading order.
    void loadRules(const std::string& ruleFolder);
    // After new rule files arrived: same-named rules replaced in place, others
    // appended. False (nothing changed) while a webmail operation runs.
    bool reloadRules(const std::string& ruleFolder);
    // Sessions from rules in memory (tests, and callers that read rules themselves).
    void addRule(WebmailRule rule);

    size_t ruleCount() const { return sessions_.size(); }
    const WebmailRule* rule(int position) const;
    WebmailSession* session(int position);

    int EngineLogin(int rule, const std::string& user, const std::string& password);
    // 1, or -1 when no session is logged in or its List fails.
    int EngineList(int pageLimit);
    bool EngineCanDownload(int rule) const;
    bool EngineCanDelete(int rule) const;
    std::string EngineDownload(const std::string& uid, int mailbox);
    int EngineDelete(const std::string& uid, int mailbox);
    void EngineLogout();

    std::vector<WebMailItem>& items() { return items_; }
    int currentSession() const { return current_; }
    // True when the last listing ended early because a page failed.
    bool listEndedEarly() const;

    // Marks a webmail operation as running for its scope.
    class Operation {
      public:
        explicit Operation(WebmailEngine& e) : e_(e) { ++e_.running_; }
        ~Operation() { --e_.running_; }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

      private:
        WebmailEngine& e_;
    };

  private:
    std::unique_ptr<WebTransport> newTransport() const;

    EngineOptions options_;
    std::vector<std::unique_ptr<WebmailSession>> sessions_;
    int current_ = -1;
    bool loggedIn_ = false;
    std::vector<WebMailItem> items_;
    std::atomic<int> running_{0};
};

}  // namespace viv::webmail
