/*
 * Connects the checker to the webmail layer in both directions. makeWebmailEngine builds the
 * engine that every other function here takes. The check, delete and save functions pass the
 * account's webmail type, user and password to the web module. They turn its result into a
 * CheckOutcome or ActionOutcome: ok is error == kErrNone, and the reason text is set from
 * checkErrorText only on failure.
 */
#include "checker/WebAccountCheck.h"

#include "base/CheckError.h"
#include "base/Strings.h"
#include "checker/ListSort.h"
#include "checker/SpamFilter.h"
#include "mail/MailDate.h"
#include "platform/Files.h"
#include "webmail/WebCheck.h"

namespace viv {

std::unique_ptr<webmail::WebmailEngine> makeWebmailEngine(const CheckEnvironment& env) {
    webmail::EngineOptions o;
    o.usePlatformHttp = env.settings.usePlatformHttp;
    o.traceFolder = joinPath(env.folder, "trace");
    o.stop = env.stop;
    auto engine = std::make_unique<webmail::WebmailEngine>(o);
    // The rules are loaded before the engine is returned, so callers and webmailTypeNamesOf see
    // them at once.
    engine->loadRules(joinPath(env.folder, "rule"));
    return engine;
}

WebmailTypeNames webmailTypeNamesOf(const webmail::WebmailEngine& engine) {
    WebmailTypeNames names;
    for (size_t i = 0; i < engine.ruleCount(); ++i) {
        // Rules are read by int index in engine order, so the names list keeps the rule order.
        const webmail::WebmailRule* r = engine.rule(static_cast<int>(i));
        names.push_back({r->module_name, r->display_name_ENG});
    }
    return names;
}

std::optional<std::time_t> parseWebDate(std::string_view text) {
    // A blank or all-whitespace text returns nullopt without reaching ParseMailDate.
    text = trimView(text);
    if (text.empty())
        return std::nullopt;
    int32_t t = ParseMailDate(text);
    if (t == kMailDateInvalid)
        return std::nullopt;
    return static_cast<std::time_t>(t);
}

CheckOutcome CheckWebAccount(const MailAccountSettings& account, const CheckEnvironment& env,
                             webmail::WebmailEngine& engine) {
    webmail::WebCheckSettings s;
    s.downloadMailbox = env.settings.downloadMailbox;
    s.deleteServer = env.settings.deleteFromServer;
    s.spamFilter = env.settings.spamFilter;
    s.deleteSpam = env.settings.deleteSpam;
    s.pageLimit = env.settings.webPageLimit;
    std::string spamText = env.settings.spamText;
    // The lambda captures its own copy of spamText, so the filter does not depend on env.settings
    // while the web check runs.
    s.isSpam = [spamText](std::string_view subject) { return IsSpam(subject, spamText); };
    s.dataFolder = env.folder;
    webmail::WebCheckResult r = webmail::checkWebAccount(engine, account.webmailType, account.user,
                                                         account.password, account.uidlSection(), s);
    CheckOutcome out;
    out.error = r.error;
    out.ok = r.error == kErrNone;
    out.newMailCount = r.newMailCount;
    out.downloads = r.downloaded;
    if (!out.ok)
        out.reason = checkErrorText(r.error);
    for (const auto& row : r.rows) {
        MailListItem item;
        item.from = row.sender;
        item.subject = row.subject;
        item.dateText = row.date;
        item.sizeText = row.size;
        item.date = parseWebDate(row.date);
        item.sizeBytes = parseSizeText(row.size);
        // Site positions count from 0 and report numbers from 1, so position 0 becomes number 1;
        // the value is widened before adding.
        item.number = static_cast<int64_t>(row.position) + 1;
        item.mailbox = row.mailbox;
        item.uid = row.uid;
        item.hasAttachments = row.attach;
        item.isNew = row.isNew;
        out.items.push_back(std::move(item));
    }
    return out;
}

namespace {

// The list keeps the order of selected.rows, so the indices the site returns in done point back
// into selected.rows.
std::vector<webmail::SelectedMail> siteMails(const MailSelection& selected) {
    std::vector<webmail::SelectedMail> mails;
    for (const MailRowId& row : selected.rows) mails.push_back({row.uid, row.mailbox});
    return mails;
}

ActionOutcome outcomeOf(const webmail::SelectedResult& r) {
    ActionOutcome out;
    out.error = r.error;
    out.ok = r.error == kErrNone;
    if (!out.ok)
        out.reason = checkErrorText(r.error);
    return out;
}

}  // namespace

ActionOutcome DeleteSelectedOnWeb(const MailAccountSettings& account, const MailSelection& selected,
                                  webmail::WebmailEngine& engine) {
    webmail::SelectedResult r = webmail::deleteSelected(engine, account.webmailType, account.user,
                                                        account.password, siteMails(selected));
    ActionOutcome out = outcomeOf(r);
    // Each done index picks its row id from the selection, e.g. done {0, 2} lists rows 0 and 2 as
    // deleted.
    for (size_t i : r.done) out.deleted.push_back(selected.rows[i]);
    return out;
}

ActionOutcome SaveSelectedFromWeb(const MailAccountSettings& account, const MailSelection& selected,
                                  const CheckEnvironment& env, webmail::WebmailEngine& engine) {
    webmail::SelectedResult r = webmail::saveSelected(engine, account.webmailType, account.user,
                                                      account.password, siteMails(selected), env.folder);
    ActionOutcome out = outcomeOf(r);
    // saved counts the mails the site reported as done, which may be fewer than the rows selected.
    out.saved = static_cast<int>(r.done.size());
    return out;
}

}  // namespace viv
