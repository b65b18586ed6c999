#include "checker/MailCheck.h"

#include <unordered_map>
#include <unordered_set>

#include "base/CheckError.h"
#include "base/Strings.h"
#include "checker/AccountCheckLock.h"
#include "checker/ListRebuild.h"
#include "checker/MailItemBuilder.h"
#include "checker/MailSession.h"
#include "checker/SpamFilter.h"
#include "platform/Files.h"
#include "store/DownloadStore.h"
#include "store/IdentityStore.h"

namespace viv {

using store::DiscardStaged;
using store::LoadSeenIdLists;
using store::PublishStaged;
using store::RecoverStaged;
using store::RememberStoredId;
using store::SaveSeenIds;
using store::SeenIdLists;
using store::SeenIdSet;
using store::StageDownload;
using store::StoreDownloaded;

namespace {

// Header fetches go out in groups of this many, which bounds the memory a
// first check of a large mailbox holds at once.
constexpr size_t kFetchGroup = 256;

enum class Step { IdOnly, CopyRow, Header, Whole };

struct Plan {
    int64_t n = 0;
    std::string uid;
    bool seen = false;
    // Kept for the Inbox by an earlier check whose deletion on the server
    // was never committed (it failed or was killed first).
    bool storedEarlier = false;
    Step step = Step::Header;
    const MailListItem* row = nullptr;
};

bool stopped(const CheckEnvironment& env) {
    return env.stop && env.stop->load();
}

class CheckRun {
  public:
    CheckRun(const MailAccountSettings& account, MailSession& session, MailCheckState& state,
             const CheckEnvironment& env, const std::vector<MailListItem>& shownRows, bool pop3)
        : a_(account),
          s_(session),
          st_(state),
          env_(env),
          shownRows_(shownRows),
          pop3_(pop3),
          section_(account.uidlSection()),
          uidlPath_(uidlPathIn(env.folder)) {}

    CheckOutcome run();

  private:
    CheckOutcome fail(int code, const std::string& reason, bool endSession);
    // Notes a failure that does not end the check; the first one is reported.
    void noteFailure(int code, const std::string& reason);
    // Publishes what an interrupted check staged and remembered.
    void recoverStaged(const SeenIdLists& lists);
    // The plan for message n; false when the number is to be passed over.
    bool planOne(int64_t n, const SeenIdSet& seen, const SeenIdSet& journaled, Plan& p);
    // Runs the fetch steps of one group; false when the check must end.
    bool runGroup(const std::vector<Plan>& group);
    bool handleFetched(const Plan& p, std::string_view text, bool whole);
    // Keeps a fetched mail for the Inbox; true when it may leave the server.
    bool storeWhole(const Plan& p, std::string_view text);

    const MailAccountSettings& a_;
    MailSession& s_;
    MailCheckState& st_;
    const CheckEnvironment& env_;
    const std::vector<MailListItem>& shownRows_;
    bool pop3_;
    const std::string section_;
    const std::string uidlPath_;
    bool useIds_ = false;
    bool deletedAny_ = false;
    CheckOutcome out_;
    std::unordered_set<std::string> notRemembered_;
    std::unordered_map<std::string, const MailListItem*> shown_;
};

CheckOutcome CheckRun::fail(int code, const std::string& reason, bool endSession) {
    if (endSession)
        (void)s_.end(false);
    out_.ok = false;
    out_.error = code;
    out_.reason = reason.empty() ? std::string(checkErrorText(code)) : reason;
    out_.items.clear();
    out_.newMailCount = 0;
    out_.uidlSupported = st_.uidlSupported;
    return out_;
}

void CheckRun::noteFailure(int code, const std::string& reason) {
    if (out_.error != kErrNone)
        return;
    out_.error = code;
    out_.reason = reason.empty() ? std::string(checkErrorText(code)) : reason;
}

void CheckRun::recoverStaged(const SeenIdLists& lists) {
    auto recovered = RecoverStaged(env_.folder, section_, {&lists.saved, &lists.journaled});
    if (!recovered)
        noteFailure(kErrOperation, recovered.error().text);
    else
        out_.downloads += *recovered;
}

bool CheckRun::planOne(int64_t n, const SeenIdSet& seen, const SeenIdSet& journaled, Plan& p) {
    p.n = n;
    if (useIds_) {
        // A number the server gave no identity for is not one of its mails:
        // its count may claim far more than it lists.
        if (!s_.getUid(n, p.uid))
            return false;
        p.seen = seen.contains(p.uid);
        p.storedEarlier = p.seen && journaled.size() && journaled.contains(p.uid);
    }
    auto row = p.seen ? shown_.find(toLower(p.uid)) : shown_.end();
    const CheckerSettings& set = env_.settings;
    if (set.mailCheckType == MailCheckType::CountOnly ||
        (set.mailCheckType == MailCheckType::NewMail && p.seen)) {
        p.step = Step::IdOnly;
    } else if (row != shown_.end()) {
        p.step = Step::CopyRow;
        p.row = row->second;
    } else {
        // Without identities every mail looks new at every check: keeping
        // them for the Inbox would copy the mailbox again each time, so
        // that is done only when they also leave the server.
        bool download = set.downloadMailbox && !p.seen && (useIds_ || set.deleteFromServer);
        p.step = download ? Step::Whole : Step::Header;
    }
    return true;
}

bool CheckRun::storeWhole(const Plan& p, std::string_view text) {
    if (!useIds_ || p.uid.empty()) {
        auto stored = StoreDownloaded(env_.folder, text);
        if (!stored) {
            // Stays on the server and is not remembered, so the next check
            // tries again.
            noteFailure(kErrOperation, stored.error().text);
            notRemembered_.insert(p.uid);
            return false;
        }
        ++out_.downloads;
        return true;
    }
    // Stored, remembered, then published: a kill between any two steps
    // leaves either nothing (the mail is fetched again) or a remembered
    // staged file that the next check publishes. The mail leaves the server
    // only after all three.
    auto staged = StageDownload(env_.folder, section_, p.uid, text);
    if (!staged) {
        noteFailure(kErrOperation, staged.error().text);
        notRemembered_.insert(p.uid);
        return false;
    }
    Status remembered = RememberStoredId(uidlPath_, section_, p.uid);
    if (!remembered) {
        DiscardStaged(*staged);
        noteFailure(kErrOperation, remembered.error().text);
        notRemembered_.insert(p.uid);
        return false;
    }
    auto published = PublishStaged(env_.folder, *staged);
    if (!published) {
        // Remembered and staged: the next check publishes it; until then it
        // stays on the server.
        noteFailure(kErrOperation, published.error().text);
        return false;
    }
    ++out_.downloads;
    return true;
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
    if (whole && storeWhole(p, text) && set.deleteFromServer && s_.remove(p.n))
        deletedAny_ = true;
    int64_t size = 0;
    if (!s_.getSize(p.n, size))
        size = 0;
    setListSize(item, size);
    item.number = p.n;
    item.uid = p.uid;
    item.isNew = !seen;
    if (item.isNew)
        ++out_.newMailCount;
    out_.items.push_back(std::move(item));
    return true;
}

bool CheckRun::runGroup(const std::vector<Plan>& group) {
    std::vector<int64_t> headerNumbers;
    for (const Plan& p : group)
        if (p.step == Step::Header)
            headerNumbers.push_back(p.n);
    std::vector<std::optional<std::string>> headers;
    if (!headerNumbers.empty()) {
        if (stopped(env_))
            return false;
        Status fetched = s_.fetchHeaders(headerNumbers, headers);
        if (!fetched) {
            fail(kErrMailInformation, fetched.error().text, true);
            return false;
        }
    }
    size_t h = 0;
    const CheckerSettings& set = env_.settings;
    for (const Plan& p : group) {
        // Its copy is safe on the disk: what the interrupted check would
        // have done next is done now.
        if (p.storedEarlier && set.downloadMailbox && set.deleteFromServer && s_.remove(p.n))
            deletedAny_ = true;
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
                item.state = MailRowState::Normal;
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
                Status fetched = s_.retrieve(p.n, text);
                if (!fetched && net::sessionLost(fetched.error())) {
                    fail(kErrMailInformation, fetched.error().text, true);
                    return false;
                }
                if (fetched && !text.empty()) {
                    handleFetched(p, text, true);
                    break;
                }
                // Refused or empty: nothing is kept, nothing leaves the
                // server and the mail stays new for the next check; the
                // other mails are still fetched.
                noteFailure(kErrRetrieve,
                            fetched ? format("message %lld arrived empty", static_cast<long long>(p.n))
                                    : fetched.error().text);
                notRemembered_.insert(p.uid);
                break;
            }
        }
    }
    return true;
}

CheckOutcome CheckRun::run() {
    out_.uidlSupported = st_.uidlSupported;
    const int wait = a_.waitSeconds > 0 ? a_.waitSeconds : MailAccountSettings::kDefaultWaitSeconds;
    auto lock = AccountCheckLock::acquire(env_.folder, section_, a_.name, wait, env_.stop);
    if (!lock)
        return fail(kErrOperation, lock.error().text, false);
    SeenIdLists lists = LoadSeenIdLists(uidlPath_, section_);
    recoverStaged(lists);
    if (!s_.connected()) {
        Status in = s_.login(loginParamsOf(a_, env_.stop));
        if (!in)
            return fail(in.error().code, in.error().text, false);
    }
    if (stopped(env_))
        return fail(kErrNone, "stopped", true);
    int64_t count = 0;
    if (Status counted = s_.count(count); !counted)
        return fail(kErrMailAmount, counted.error().text, true);
    if (count < 1) {
        (void)s_.end(false);
        out_.ok = out_.error == kErrNone;
        return out_;
    }
    const ExaminedRange range = examinedRange(count, env_.settings.pop3ItemLimit);
    useIds_ = pop3_ ? st_.uidlSupported : true;
    SeenIdSet seen, journaled;
    if (useIds_) {
        seen = SeenIdSet(lists.saved, lists.journaled);
        journaled = SeenIdSet(lists.journaled);
        if (Status ids = s_.loadIds(); !ids) {
            if (!pop3_ || net::sessionLost(ids.error()))
                return fail(kErrMailId, ids.error().text, true);
            st_.uidlSupported = out_.uidlSupported = useIds_ = false;
        }
    }
    for (const MailListItem& row : shownRows_)
        if (!row.uid.empty())
            shown_.emplace(toLower(row.uid), &row);
    // Planned a group at a time, from the numbers the server really has:
    // nothing here is sized by the count it claims.
    std::vector<Plan> group;
    for (int64_t n = range.highest; n >= range.lowest; --n) {
        if ((n & 0xffff) == 0 && stopped(env_))
            return fail(kErrNone, "stopped", true);
        Plan p;
        if (!planOne(n, seen, journaled, p))
            continue;
        group.push_back(std::move(p));
        if (group.size() < kFetchGroup && n > range.lowest)
            continue;
        bool ran = runGroup(group);
        group.clear();
        if (!ran) {
            if (stopped(env_))
                return fail(kErrNone, "stopped", true);
            return out_;  // fail() already ended the session
        }
    }
    if (!group.empty() && !runGroup(group)) {
        if (stopped(env_))
            return fail(kErrNone, "stopped", true);
        return out_;
    }
    // The server confirms the deletions before the identities are saved:
    // saving takes the stored mails' identities out of the journal, and the
    // journal is what tells the next check that a mail whose deletion never
    // went through (a kill before QUIT's reply) is already kept here and may
    // go from the server.
    const Status endStatus = s_.end(deletedAny_);
    const bool ended = endStatus.ok();
    if (!ended)
        noteFailure(kErrDelete, endStatus.error().text);
    if (useIds_ && (ended || !deletedAny_)) {
        std::vector<std::string> ids;
        ids.reserve(out_.items.size());
        for (const MailListItem& item : out_.items)
            if (!item.uid.empty() && !notRemembered_.count(item.uid))
                ids.push_back(item.uid);
        // A check that found nothing new usually leaves the list as it was:
        // then the file is not rewritten. Journaled identities are taken
        // into it (and out of the journal) by the rewrite.
        if (ids != lists.saved || !lists.journaled.empty()) {
            Status saved = SaveSeenIds(uidlPath_, section_, ids);
            if (!saved && out_.error == 0)
                out_.reason = "cannot save uidl.ini: " + saved.error().text;
        }
    }
    out_.ok = out_.error == 0;
    return out_;
}

}  // namespace

net::LoginParams loginParamsOf(const MailAccountSettings& account, const std::atomic<bool>* stop) {
    net::LoginParams p;
    p.host = account.server;
    p.port = account.port > 0 ? account.port : defaultPort(account.kind, account.useSsl);
    p.user = account.user;
    p.password = account.password;
    p.tls = account.useSsl;
    p.acceptUntrusted = account.acceptCert;
    p.timeoutSeconds =
        account.waitSeconds > 0 ? account.waitSeconds : MailAccountSettings::kDefaultWaitSeconds;
    p.stop = stop;
    return p;
}

ExaminedRange examinedRange(int64_t count, int limit) {
    if (count < 1)
        return {0, 1};
    return {count, (limit > 0 && limit < count) ? count - limit + 1 : 1};
}

std::vector<int64_t> examinedNumbers(int64_t count, int limit) {
    std::vector<int64_t> out;
    ExaminedRange range = examinedRange(count, limit);
    for (int64_t n = range.highest; n >= range.lowest; --n) out.push_back(n);
    return out;
}

std::string uidlPathIn(const std::string& folder) {
    return joinPath(folder, "uidl.ini");
}

CheckOutcome CheckPop3Account(const MailAccountSettings& account, MailCheckState& state,
                              const CheckEnvironment& env, const std::vector<MailListItem>& shownRows) {
    Pop3Session session(state.pop3, state.topSupported);
    CheckOutcome out = CheckRun(account, session, state, env, shownRows, true).run();
    state.topSupported = session.topWorked();
    return out;
}

CheckOutcome CheckImapAccount(const MailAccountSettings& account, MailCheckState& state,
                              const CheckEnvironment& env, const std::vector<MailListItem>& shownRows) {
    ImapSession session(state.imap);
    return CheckRun(account, session, state, env, shownRows, false).run();
}

CheckOutcome CheckMailAccount(const MailAccountSettings& account, MailCheckState& state,
                              const CheckEnvironment& env, const std::vector<MailListItem>& shownRows) {
    switch (account.kind) {
        case AccountKind::Pop3:
            return CheckPop3Account(account, state, env, shownRows);
        case AccountKind::Imap:
            return CheckImapAccount(account, state, env, shownRows);
        default: {
            CheckOutcome out;
            out.error = kErrOperation;
            out.reason = "not a POP3 or IMAP account";
            return out;
        }
    }
}

void applyCheckOutcome(MailAccountState& account, const CheckOutcome& outcome, std::time_t now) {
    account.newMailCount = outcome.newMailCount;
    const bool failed = checkFailed(outcome);
    account.lastReason = failed ? outcome.reason : std::string();
    account.statusText =
        failed ? std::string(checkErrorText(outcome.error != kErrNone ? outcome.error : kErrOperation))
               : checkStatusText(outcome.newMailCount, now);
}

}  // namespace viv
