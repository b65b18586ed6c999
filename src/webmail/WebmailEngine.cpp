/*
 * Owns one WebmailSession per rule, each with its own transport. The Engine* calls go to the
 * session at current_, which EngineLogin sets and EngineLogout resets to -1. With no valid current
 * session, list, download and delete return -1, an empty string and 0. The item list lives here:
 * EngineList fills it and a logout empties it.
 */
#include "webmail/WebmailEngine.h"

#include "proto/http/SharedHttpClient.h"
#include "webmail/RuleFolder.h"

namespace viv::webmail {

WebmailEngine::WebmailEngine(EngineOptions options) : options_(std::move(options)) {
    // Without a given client, every own-client transport goes through the program's shared client.
    if (!options_.client)
        options_.client = &http::SharedHttpClient();
}

WebmailEngine::~WebmailEngine() = default;

std::unique_ptr<WebTransport> WebmailEngine::newTransport() const {
    // A transport from the factory is returned as it is, without the stop flag; only the built-in
    // transports get it.
    if (options_.transportFactory)
        return options_.transportFactory();
    auto t = options_.usePlatformHttp ? makeEngineTransport(options_.acceptUntrusted)
                                      : makeOwnTransport(*options_.client);
    t->setStopFlag(options_.stop);
    return t;
}

void WebmailEngine::addRule(WebmailRule rule) {
    sessions_.push_back(
        std::make_unique<WebmailSession>(std::move(rule), newTransport(), options_.traceFolder));
}

void WebmailEngine::loadRules(const std::string& ruleFolder) {
    std::vector<WebmailRule> rules;
    webmail::loadRules(ruleFolder, rules, false);
    for (auto& r : rules) addRule(std::move(r));
}

bool WebmailEngine::reloadRules(const std::string& ruleFolder) {
    // Refuses while any Operation is alive, because setRule would change a rule that a running
    // check is using. Sessions whose rule file has disappeared are kept.
    if (running_.load() > 0)
        return false;
    for (const std::string& path : listRuleFiles(ruleFolder)) {
        WebmailRule rule = readRuleFile(path);
        bool replaced = false;
        for (auto& s : sessions_) {
            // The first session with the same module_name takes the new rule and keeps its
            // position, which the entry points use to find the rule.
            if (s->rule().module_name == rule.module_name) {
                s->setRule(std::move(rule));
                replaced = true;
                break;
            }
        }
        if (!replaced)
            addRule(std::move(rule));
    }
    return true;
}

const WebmailRule* WebmailEngine::rule(int position) const {
    if (position < 0 || static_cast<size_t>(position) >= sessions_.size())
        return nullptr;
    return &sessions_[static_cast<size_t>(position)]->rule();
}

WebmailSession* WebmailEngine::session(int position) {
    if (position < 0 || static_cast<size_t>(position) >= sessions_.size())
        return nullptr;
    return sessions_[static_cast<size_t>(position)].get();
}

int WebmailEngine::EngineLogin(int rulePos, const std::string& user, const std::string& password) {
    WebmailSession* s = session(rulePos);
    if (!s)
        return 0;
    // Logging in over another login first logs the old session out, so at most one session is
    // logged in at a time.
    if (loggedIn_)
        EngineLogout();
    current_ = rulePos;
    // current_ is set even when login fails; loggedIn_ is then false, so EngineLogout skips the
    // site's logout.
    loggedIn_ = s->Login(user, password);
    return loggedIn_ ? 1 : 0;
}

int WebmailEngine::EngineList(int pageLimit) {
    items_.clear();
    WebmailSession* s = session(current_);
    if (!s)
        return -1;
    s->setPageLimit(pageLimit);
    if (!s->List(items_))
        return -1;
    // A site that shows its first mail read has no unread markers worth trusting.
    if (items_.size() > 1 && items_[0].seen)
        for (auto& it : items_) it.seen = true;
    return 1;
}

bool WebmailEngine::listEndedEarly() const {
    if (current_ < 0 || static_cast<size_t>(current_) >= sessions_.size())
        return false;
    return sessions_[static_cast<size_t>(current_)]->listEndedEarly();
}

bool WebmailEngine::EngineCanDownload(int rulePos) const {
    const WebmailRule* r = rule(rulePos);
    return r && (!r->down_url.empty() || !r->down_body_url.empty());
}

bool WebmailEngine::EngineCanDelete(int rulePos) const {
    const WebmailRule* r = rule(rulePos);
    return r && !r->delete_url.empty();
}

std::string WebmailEngine::EngineDownload(const std::string& uid, int mailbox) {
    WebmailSession* s = session(current_);
    return s ? s->Download(uid, mailbox) : std::string();
}

int WebmailEngine::EngineDelete(const std::string& uid, int mailbox) {
    WebmailSession* s = session(current_);
    return s && s->Delete(uid, mailbox) ? 1 : 0;
}

void WebmailEngine::EngineLogout() {
    if (loggedIn_) {
        if (WebmailSession* s = session(current_))
            s->Logout();
        items_.clear();
    }
    current_ = -1;
    loggedIn_ = false;
}

}  // namespace viv::webmail
