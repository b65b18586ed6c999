/*
 * Runs the account-level webmail commands on top of WebmailEngine. Each entry point first holds an
 * Operation, so that reloadRules refuses to run meanwhile. It then logs in and works on the
 * engine's current session. checkWebAccount compares the listed uids with those stored in the
 * account's uidl.ini section, counts and optionally downloads new mail, and writes the listed uids
 * back. The selected-mail commands act only on the uids the caller passes.
 */
#include "webmail/WebCheck.h"

#include "base/CheckError.h"
#include "platform/Files.h"
#include "store/DownloadStore.h"
#include "store/IdentityStore.h"

namespace viv::webmail {

using store::LoadSeenIds;
using store::SaveSeenIds;
using store::SeenIdSet;
using store::storedIdentity;
using store::StoreDownloaded;

WebCheckResult checkWebAccount(WebmailEngine& engine, int rule, const std::string& user,
                               const std::string& password, const std::string& uidlSection,
                               const WebCheckSettings& settings) {
    WebCheckResult result;
    if (!engine.rule(rule)) {
        result.error = kErrNoRule;
        return result;
    }
    // The guard is taken before login, so a rule reload cannot replace the session while it is in
    // use; the destructor releases it on every return path.
    WebmailEngine::Operation op(engine);
    if (engine.EngineLogin(rule, user, password) == 0) {
        result.error = kErrOperation;
        return result;
    }
    if (engine.EngineList(settings.pageLimit) == -1) {
        result.error = kErrConnect;
        return result;
    }
    auto& items = engine.items();
    const std::string uidlPath = joinPath(settings.dataFolder, "uidl.ini");
    const bool canDelete = engine.EngineCanDelete(rule);
    const bool canDownload = engine.EngineCanDownload(rule);
    // gone marks mails deleted as spam. They get no report row and their uids are not written
    // back.
    std::vector<bool> gone(items.size(), false);
    if (!items.empty()) {
        std::vector<std::string> known = LoadSeenIds(uidlPath, uidlSection);
        SeenIdSet knownSet(known);
        if (settings.spamFilter && settings.isSpam) {
            // Items are flagged rather than erased, so indices into items and gone stay aligned
            // whatever the order of the walk.
            for (size_t i = items.size(); i-- > 0;) {
                if (!settings.isSpam(items[i].subject))
                    continue;
                // A spam mail that is not deleted (the setting is off, the rule cannot delete, or
                // the delete failed) is marked seen, so it is never counted as new or downloaded.
                if (settings.deleteSpam && canDelete &&
                    engine.EngineDelete(items[i].uid, items[i].mailbox) == 1)
                    gone[i] = true;  // deleted on the site: it takes no further part
                else
                    items[i].seen = true;
            }
        }
        std::vector<std::string> ids;
        for (size_t i = 0; i < items.size(); ++i) {
            if (gone[i])
                continue;
            const WebMailItem& it = items[i];
            ids.push_back(it.uid);
            WebReportRow row{it.sender, it.subject, it.date, it.size,  it.uid,
                             it.attach, it.mailbox, i,       !it.seen, false};
            // A mail is new only when it is not marked seen and its stored identity is absent from
            // the previous section. A mail that is listed but already known still gets a row, with
            // isNew false.
            if (!it.seen && !knownSet.contains(storedIdentity(it.uid))) {
                row.isNew = true;
                ++result.newMailCount;
                if (settings.downloadMailbox && canDownload) {
                    std::string mail = engine.EngineDownload(it.uid, it.mailbox);
                    // An empty download or a failed store counts as not downloaded, and the site
                    // copy is then kept. A mail is removed from the server only after it has been
                    // saved locally.
                    if (!mail.empty() && StoreDownloaded(settings.dataFolder, mail).ok()) {
                        ++result.downloaded;
                        if (settings.deleteServer && canDelete)
                            engine.EngineDelete(it.uid, it.mailbox);
                    }
                }
            }
            result.rows.push_back(std::move(row));
        }
        // A listing cut short by a failed page must not make the unlisted
        // mails look new next time: keep what was known as well.
        if (engine.listEndedEarly()) {
            // Known entries that the listed set does not contain are appended after the listed
            // ids, so the section still holds them.
            SeenIdSet listed(ids);
            for (const auto& k : known)
                if (!listed.contains(k))
                    ids.push_back(k);
        }
        (void)SaveSeenIds(uidlPath, uidlSection, ids);
    }
    engine.EngineLogout();
    return result;
}

SelectedResult deleteSelected(WebmailEngine& engine, int rule, const std::string& user,
                              const std::string& password, const std::vector<SelectedMail>& selected) {
    SelectedResult r;
    if (!engine.EngineCanDelete(rule)) {
        r.error = kErrOperation;
        return r;
    }
    WebmailEngine::Operation op(engine);
    if (engine.EngineLogin(rule, user, password) == 0) {
        r.error = kErrOperation;
        return r;
    }
    // done holds positions in selected, not uids, so the caller can map results back; a failed
    // deletion is simply left out.
    for (size_t i = 0; i < selected.size(); ++i)
        if (engine.EngineDelete(selected[i].uid, selected[i].mailbox) == 1)
            r.done.push_back(i);
    engine.EngineLogout();
    return r;
}

SelectedResult saveSelected(WebmailEngine& engine, int rule, const std::string& user,
                            const std::string& password, const std::vector<SelectedMail>& selected,
                            const std::string& dataFolder) {
    SelectedResult r;
    if (!engine.EngineCanDownload(rule)) {
        r.error = kErrOperation;
        return r;
    }
    WebmailEngine::Operation op(engine);
    if (engine.EngineLogin(rule, user, password) == 0) {
        r.error = kErrOperation;
        return r;
    }
    // Like deleteSelected: a position counts as done only when the download is non-empty and its
    // store succeeded.
    for (size_t i = 0; i < selected.size(); ++i) {
        std::string mail = engine.EngineDownload(selected[i].uid, selected[i].mailbox);
        if (!mail.empty() && StoreDownloaded(dataFolder, mail).ok())
            r.done.push_back(i);
    }
    engine.EngineLogout();
    return r;
}

}  // namespace viv::webmail
