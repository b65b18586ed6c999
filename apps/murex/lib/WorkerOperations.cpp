/*
 * Carries out each worker job by sending it to the core's mail functions or to the webmail engine,
 * depending on the account kind and the operation. Non-webmail accounts keep their connection
 * state in states_, keyed by timer id and created on first use. closeConnection() ends an
 * account's idle sessions but keeps the state, while dropAccount() forgets the state entirely.
 */
#include "murex/lib/WorkerOperations.h"

#include "base/CheckError.h"
#include "checker/WebAccountCheck.h"
#include "webmail/BrowserLogin.h"

namespace viv::murex {

namespace {

// The outcome of a webmail action when there is no engine, or no session for the account's webmail
// type: kErrNoRule with its text.
ActionOutcome noEngine() {
    ActionOutcome out;
    out.error = kErrNoRule;
    out.reason = checkErrorText(kErrNoRule);
    return out;
}

}  // namespace

CoreWorkerOperations::CoreWorkerOperations(std::unique_ptr<webmail::WebmailEngine> engine)
    : engine_(std::move(engine)) {}

CoreWorkerOperations::~CoreWorkerOperations() = default;

// Creates the state on first use, so any operation can come first; only the non-webmail paths call
// it, so webmail accounts never get an entry.
MailCheckState& CoreWorkerOperations::stateOf(int timerId) {
    auto& state = states_[timerId];
    if (!state)
        state = std::make_unique<MailCheckState>();
    return *state;
}

ActionOutcome CoreWorkerOperations::webView(const WorkerJob& job) {
    ActionOutcome out;
    webmail::WebmailSession* session = engine_ ? engine_->session(job.account.webmailType) : nullptr;
    if (!session)
        return noEngine();
    // Lives until the call returns, spanning the building and the showing of the login page.
    webmail::WebmailEngine::Operation running(*engine_);
    std::string page = webmail::BuildBrowserLoginPage(*session, job.account.user, job.account.password);
    auto shown = webmail::ShowPage(page);
    // When showing fails, the outcome gets kErrOperation and the error's text, and ok stays unset.
    if (!shown) {
        out.error = kErrOperation;
        out.reason = shown.error().text;
        return out;
    }
    out.ok = true;
    out.viewPath = *shown;
    return out;
}

WorkerResult CoreWorkerOperations::run(const WorkerJob& job) {
    WorkerResult r;
    r.timerId = job.timerId;
    r.operation = job.operation;
    const bool web = job.account.kind == AccountKind::Webmail;
    switch (job.operation) {
        case WorkerOperation::Check:
            if (web)
                r.check = engine_ ? CheckWebAccount(job.account, job.env, *engine_) : CheckOutcome{};
            else
                r.check = CheckMailAccount(job.account, stateOf(job.timerId), job.env, job.shownRows);
            // A webmail check without an engine gets an empty outcome above, and the no-rule error
            // here.
            if (web && !engine_) {
                r.check.error = kErrNoRule;
                r.check.reason = checkErrorText(kErrNoRule);
            }
            break;
        case WorkerOperation::View:
            r.action =
                web ? webView(job) : ViewSelected(job.account, stateOf(job.timerId), job.selection, job.env);
            break;
        case WorkerOperation::Delete:
            if (web)
                r.action = engine_ ? DeleteSelectedOnWeb(job.account, job.selection, *engine_) : noEngine();
            else
                r.action = DeleteSelectedOnServer(job.account, stateOf(job.timerId), job.selection, job.env,
                                                  job.withoutUidlConfirmed);
            break;
        case WorkerOperation::SaveToInbox:
            if (web)
                r.action =
                    engine_ ? SaveSelectedFromWeb(job.account, job.selection, job.env, *engine_) : noEngine();
            else
                r.action = SaveSelectedToInbox(job.account, stateOf(job.timerId), job.selection, job.env);
            break;
    }
    return r;
}

void CoreWorkerOperations::closeConnection(int timerId) {
    // An unknown timer id never opened anything, so there is nothing to close; a known state is
    // kept for later jobs.
    auto it = states_.find(timerId);
    if (it == states_.end())
        return;
    MailCheckState& s = *it->second;
    if (s.pop3.connected())
        s.pop3.quit();
    if (s.imap.connected())
        (void)s.imap.logout();
}

void CoreWorkerOperations::dropAccount(int timerId) {
    // The next job for this id starts from fresh state through stateOf(); an unknown id is a
    // no-op.
    states_.erase(timerId);
}

}  // namespace viv::murex
