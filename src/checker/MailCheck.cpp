#include "checker/MailCheck.h"

#include <unordered_map>
#include <unordered_set>

#include "base/CheckError.h"
#include "base/Strings.h"
#include "checker/MailItemBuilder.h"
#include "checker/MailSession.h"
#include "checker/SpamFilter.h"
#include "platform/Files.h"
#include "store/DownloadStore.h"
#include "store/IdentityStore.h"

namespace viv {

namespace {

// Header fetches go out in groups of this many, which bounds the memory a
// first check of a large mailbox holds at once.
constexpr size_t kFetchGroup = 256;

enum class Step { IdOnly, CopyRow, Header, Whole };

struct Plan {
    int64_t n = 0;
    std::string uid;
    bool seen = false;
    Step step = Step::Header;
    const MailListItem* row = nullptr;
};

bool stopped(const CheckEnvironment& env) {
    return env.stop && env.stop->load();
}

class CheckRun {
  public:
    CheckRun(MailAccount& account, MailSession& session, MailCheckState& state, const CheckEnvironment& env,
             bool pop3)
        : a_(account), s_(session), st_(state), env_(env), pop3_(pop3) {}

    CheckOutcome run();

  private:
    CheckOutcome fail(int code, const std::string& reason, bool endSession);
    std::vector<Plan> plan(const std::vector<int64_t>& numbers, const SeenIdSet& seen);
    // Runs the fetch steps of one group; false when the check must end.
    bool runGroup(std::vector<Plan>::iterator first, std::vector<Plan>::iterator last);
    bool handleFetched(const Plan& p, std::string_view text, bool whole);

    MailAccount& a_;
    MailSession& s_;
    MailCheckState& st_;
    const CheckEnvironment& env_;
    bool pop3_;
    bool useIds_ = false;
    bool deletedAny_ = false;
    CheckOutcome out_;
    std::unordered_set<std::string> notRemembered_;
};

CheckOutcome CheckRun::fail(int code, const std::string& reason, bool endSession) {
    if (endSession)
        s_.end(false);
    out_.ok = false;
    out_.error = code;
    out_.reason = reason.empty() ? std::string(checkErrorText(code)) : reason;
    out_.items.clear();
    out_.newMailCount = 0;
    a_.newMailCount = 0;
    a_.lastReason = out_.reason;
    return out_;
}

std::vector<Plan> CheckRun::plan(const std::vector<int64_t>& numbers, const SeenIdSet& seen) {
    std::unordered_map<std::string, const MailListItem*> shown;
    if (!st_.rows.empty()) {
        for (const MailListItem& row : st_.rows)
            if (!row.uid.empty())
                shown.emplace(toLower(row.uid), &row);
    }
    const CheckerSettings& set = env_.settings;
    std::vector<Plan> plans;
    plans.reserve(numbers.size());
    for (int64_t n : numbers) {
        Plan p;
        p.n = n;
        if (useIds_ && s_.getUid(n, p.uid))
            p.seen = seen.contains(p.uid);
        auto row = p.seen ? shown.find(toLower(p.uid)) : shown.end();
        if (set.mailCheckType == 0 || (set.mailCheckType == 1 && p.seen)) {
            p.step = Step::IdOnly;
        } else if (row != shown.end()) {
            p.step = Step::CopyRow;
            p.row = row->second;
        } else {
            // Without identities every mail looks new at every check: keeping
            // them for the Inbox would copy the mailbox again each time, so
            // that is done only when they also leave the server.
            bool download = set.downloadMailbox && !p.seen && (useIds_ || set.deleteFromServer);
            p.step = download ? Step::Whole : Step::Header;
        }
        plans.push_back(std::move(p));
    }
    return plans;
}

bool CheckRun::handleFetched(const Plan& p, std::string_view text, bool whole) {
    MailListItem item = buildMailListItem(text);
    bool seen = p.seen;
    const CheckerSettings& set = env_.settings;
    if (set.spamFilter && IsSpam(item.subject, set.spamText)) {
        if (set.deleteSpam) {
            if (s_.remove(p.n))
                deletedAny_ = true;
            return true;  // neither listed, counted nor kept
        }
        seen = true;
    }
    if (whole) {
        auto stored = StoreDownloaded(env_.folder, text);
        if (stored) {
            ++out_.downloads;
            if (set.deleteFromServer && s_.remove(p.n))
                deletedAny_ = true;
        } else {
            // Stays on the server and is not remembered, so the next check
            // tries again.
            out_.error = kErrOperation;
            out_.reason = stored.error().text;
            notRemembered_.insert(p.uid);
        }
    }
    int64_t size = 0;
    if (!s_.getSize(p.n, size))
        size = 0;
    item.sizeText = formatSizeText(size);
    item.number = p.n;
    item.uid = p.uid;
    item.isNew = !seen;
    if (item.isNew)
        ++out_.newMailCount;
    out_.items.push_back(std::move(item));
    return true;
}

bool CheckRun::runGroup(std::vector<Plan>::iterator first, std::vector<Plan>::iterator last) {
    std::vector<int64_t> headerNumbers;
    for (auto it = first; it != last; ++it)
        if (it->step == Step::Header)
            headerNumbers.push_back(it->n);
    std::vector<std::optional<std::string>> headers;
    if (!headerNumbers.empty()) {
        if (stopped(env_))
            return false;
        if (!s_.fetchHeaders(headerNumbers, headers)) {
            fail(kErrMailInformation, s_.reason(), true);
            return false;
        }
    }
    size_t h = 0;
    for (auto it = first; it != last; ++it) {
        const Plan& p = *it;
        switch (p.step) {
            case Step::IdOnly: {
                MailListItem item;
                item.number = p.n;
                item.uid = p.uid;
                item.isNew = !p.seen;
                if (item.isNew)
                    ++out_.newMailCount;
                out_.items.push_back(std::move(item));
                break;
            }
            case Step::CopyRow: {
                MailListItem item = *p.row;
                item.number = p.n;
                item.uid = p.uid;
                item.state = 0;
                item.isNew = false;
                out_.items.push_back(std::move(item));
                break;
            }
            case Step::Header: {
                const auto& header = headers[h++];
                if (header)
                    handleFetched(p, *header, false);
                break;
            }
            case Step::Whole: {
                if (stopped(env_))
                    return false;
                std::string text;
                if (s_.retrieve(p.n, text)) {
                    handleFetched(p, text, true);
                } else if (s_.transportFailed()) {
                    fail(kErrMailInformation, s_.reason(), true);
                    return false;
                } else if (!pop3_) {
                    out_.error = kErrMailInformation;
                    out_.reason = s_.reason();
                }
                break;
            }
        }
    }
    return true;
}

CheckOutcome CheckRun::run() {
    a_.newMailCount = 0;
    a_.lastReason.clear();
    if (!s_.connected() && !s_.login(loginParamsOf(a_, env_.stop)))
        return fail(s_.loginError(), s_.reason(), false);
    if (stopped(env_))
        return fail(kErrNone, "stopped", true);
    int64_t count = 0;
    if (!s_.count(count))
        return fail(kErrMailAmount, s_.reason(), true);
    if (count < 1) {
        s_.end(false);
        out_.ok = true;
        return out_;
    }
    std::vector<int64_t> numbers = examinedNumbers(count, env_.settings.pop3ItemLimit);
    useIds_ = pop3_ ? st_.uidlSupported : true;
    SeenIdSet seen;
    std::vector<std::string> stored;
    const std::string uidlPath = uidlPathIn(env_.folder);
    if (useIds_) {
        stored = LoadSeenIds(uidlPath, a_.uidlSection());
        seen = SeenIdSet(stored);
        if (!s_.loadIds()) {
            if (!pop3_ || s_.transportFailed())
                return fail(kErrMailId, s_.reason(), true);
            st_.uidlSupported = useIds_ = false;
        }
    }
    std::vector<Plan> plans = plan(numbers, seen);
    for (size_t first = 0; first < plans.size(); first += kFetchGroup) {
        size_t last = std::min(plans.size(), first + kFetchGroup);
        if (!runGroup(plans.begin() + first, plans.begin() + last)) {
            if (stopped(env_))
                return fail(kErrNone, "stopped", true);
            return out_;  // fail() already ended the session
        }
    }
    if (useIds_) {
        std::vector<std::string> ids;
        ids.reserve(out_.items.size());
        for (const MailListItem& item : out_.items)
            if (!item.uid.empty() && !notRemembered_.count(item.uid))
                ids.push_back(item.uid);
        // A check that found nothing new usually leaves the list as it was:
        // then the file is not rewritten.
        if (ids != stored) {
            Status saved = SaveSeenIds(uidlPath, a_.uidlSection(), ids);
            if (!saved && out_.error == 0)
                out_.reason = "cannot save uidl.ini: " + saved.error().text;
        }
    }
    if (!s_.end(deletedAny_)) {
        out_.error = kErrDelete;
        out_.reason = s_.reason();
    }
    out_.ok = out_.error == 0;
    a_.newMailCount = out_.newMailCount;
    a_.lastReason = out_.ok ? std::string() : out_.reason;
    return out_;
}

}  // namespace

net::LoginParams loginParamsOf(const MailAccount& account, const std::atomic<bool>* stop) {
    net::LoginParams p;
    p.host = account.server;
    p.port = account.port > 0 ? account.port : defaultPort(account.kind, account.useSsl);
    p.user = account.user;
    p.password = account.password;
    p.tls = account.useSsl;
    p.acceptUntrusted = account.acceptCert;
    p.timeoutSeconds = account.waitSeconds > 0 ? account.waitSeconds : MailAccount::kDefaultWaitSeconds;
    p.stop = stop;
    return p;
}

std::vector<int64_t> examinedNumbers(int64_t count, int limit) {
    std::vector<int64_t> out;
    if (count < 1)
        return out;
    int64_t lowest = (limit > 0 && limit < count) ? count - limit + 1 : 1;
    out.reserve(static_cast<size_t>(count - lowest + 1));
    for (int64_t n = count; n >= lowest; --n) out.push_back(n);
    return out;
}

std::string uidlPathIn(const std::string& folder) {
    return joinPath(folder, "uidl.ini");
}

CheckOutcome CheckPop3Account(MailAccount& account, MailCheckState& state, const CheckEnvironment& env) {
    Pop3Session session(state.pop3, state.topSupported);
    CheckOutcome out = CheckRun(account, session, state, env, true).run();
    state.topSupported = session.topWorked();
    return out;
}

CheckOutcome CheckImapAccount(MailAccount& account, MailCheckState& state, const CheckEnvironment& env) {
    ImapSession session(state.imap);
    return CheckRun(account, session, state, env, false).run();
}

CheckOutcome CheckMailAccount(MailAccount& account, MailCheckState& state, const CheckEnvironment& env) {
    switch (account.kind) {
        case AccountKind::Pop3:
            return CheckPop3Account(account, state, env);
        case AccountKind::Imap:
            return CheckImapAccount(account, state, env);
        default: {
            CheckOutcome out;
            out.error = kErrOperation;
            out.reason = "not a POP3 or IMAP account";
            account.lastReason = out.reason;
            return out;
        }
    }
}

}  // namespace viv
