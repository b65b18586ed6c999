/*
 * Runs the delete, save and view actions on mails the user selected on a POP3 or IMAP page, plus
 * the composer hand-over. Each action builds a session over the connection kept in MailCheckState.
 * It then calls open, finds each row's server number through numberOf, and ends the session before
 * returning. Every failure comes back as an ActionOutcome built by failed, so the user-interface
 * thread only applies outcomes and never touches the connection.
 */
#include "checker/MailActions.h"

#include <algorithm>

#include "base/CheckError.h"
#include "checker/MailSession.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "store/DownloadStore.h"

namespace viv {

using store::StoreDownloaded;
using store::WriteViewFile;

namespace {

// The result has ok false. An empty reason falls back to the code's standard text, so the outcome
// always carries words to show.
ActionOutcome failed(int code, std::string reason) {
    ActionOutcome out;
    out.error = code;
    out.reason = reason.empty() ? std::string(checkErrorText(code)) : std::move(reason);
    return out;
}

// Only IMAP gets an ImapSession; every other kind is treated as POP3, with the remembered TOP
// support passed along.
std::unique_ptr<MailSession> sessionFor(const MailAccountSettings& account, MailCheckState& state) {
    if (account.kind == AccountKind::Imap)
        return std::make_unique<ImapSession>(state.imap);
    return std::make_unique<Pop3Session>(state.pop3, state.topSupported);
}

// Logs in when needed and, for IMAP, selects INBOX.
bool open(const MailAccountSettings& account, MailSession& s, const CheckEnvironment& env,
          ActionOutcome& out) {
    // A connection still open in the state is reused, so the login runs only when there is none.
    if (!s.connected()) {
        if (Status in = s.login(loginParamsOf(account, env.stop)); !in) {
            out = failed(in.error().code, in.error().text);
            return false;
        }
    }
    int64_t count;
    // The count is needed for its side effect of opening the mailbox; its value is not used. On
    // failure the session ends without committing anything.
    if (Status counted = s.count(count); !counted) {
        out = failed(kErrMailAmount, counted.error().text);
        (void)s.end(false);
        return false;
    }
    return true;
}

// The server's number of a selected mail now.
Status numberOf(MailSession& s, bool byNumber, const MailRowId& row, int64_t& n) {
    // Without identities, the row's number from when the list was built is trusted as is.
    if (byNumber) {
        n = row.number;
        return Status::success();
    }
    return s.findByUid(row.uid, n);
}

}  // namespace

ActionOutcome DeleteSelectedOnServer(const MailAccountSettings& account, MailCheckState& state,
                                     const MailSelection& selected, const CheckEnvironment& env,
                                     bool withoutUidlConfirmed) {
    if (selected.rows.empty())
        return failed(kErrNone, "no selected item");
    bool pop3 = account.kind == AccountKind::Pop3;
    // Finding a mail by number is only possible for POP3 when the server lacks UIDL; IMAP always
    // searches by identity.
    bool byNumber = pop3 && !state.uidlSupported;
    if (byNumber) {
        // The first call only asks the question; nothing reaches the server until the caller
        // retries with the user's yes.
        if (!withoutUidlConfirmed) {
            ActionOutcome ask = failed(kErrNone, "cancelled");
            ask.needsWithoutUidlAnswer = true;
            return ask;
        }
        if (!selected.wholeList)
            return failed(kErrOperation, "Cannot delete because this server does not support UIDL.");
    }
    auto session = sessionFor(account, state);
    ActionOutcome out;
    if (!open(account, *session, env, out))
        return out;
    std::vector<MailRowId> marked;
    for (const MailRowId& row : selected.rows) {
        int64_t n;
        // A lost connection stops the whole loop, while a missing identity only skips that row.
        if (Status found = numberOf(*session, byNumber, row, n); !found) {
            if (net::sessionLost(found.error()))
                break;
            continue;  // gone from the server already
        }
        // A row listed twice is reported once in deleted.
        if (session->remove(n) && std::find(marked.begin(), marked.end(), row) == marked.end())
            marked.push_back(row);
    }
    Status confirmed;
    // For POP3 the deletions take effect only with the session's end, so end is asked to commit
    // when any mail was marked.
    if (pop3) {
        confirmed = session->end(!marked.empty());
    } else {
        // IMAP sends an expunge only when something was marked, then ends the session without
        // committing further.
        if (!marked.empty())
            confirmed = state.imap.expunge();
        (void)session->end(false);
    }
    if (!confirmed)
        return failed(pop3 ? kErrDelete : kErrDelete2, confirmed.error().text);
    out.ok = true;
    out.deleted = std::move(marked);
    return out;
}

ActionOutcome SaveSelectedToInbox(const MailAccountSettings& account, MailCheckState& state,
                                  const MailSelection& selected, const CheckEnvironment& env) {
    if (selected.rows.empty())
        return failed(kErrNone, "no selected item");
    bool byNumber = account.kind == AccountKind::Pop3 && !state.uidlSupported;
    auto session = sessionFor(account, state);
    ActionOutcome out;
    if (!open(account, *session, env, out))
        return out;
    for (const MailRowId& row : selected.rows) {
        int64_t n;
        // A selected mail no longer found on the server is skipped without an error.
        if (!numberOf(*session, byNumber, row, n))
            continue;
        std::string text;
        if (Status got = session->retrieve(n, text); !got) {
            // A failed fetch stops at that mail, keeping the count of mails already stored. For
            // example, with three rows and a failure on the second, saved is 1.
            ActionOutcome f = failed(kErrRetrieve, got.error().text);
            f.saved = out.saved;
            (void)session->end(false);
            return f;
        }
        auto stored = StoreDownloaded(env.folder, text);
        if (!stored) {
            ActionOutcome f = failed(kErrOperation, stored.error().text);
            f.saved = out.saved;
            (void)session->end(false);
            return f;
        }
        ++out.saved;
    }
    (void)session->end(false);
    out.ok = true;
    return out;
}

ActionOutcome ViewSelected(const MailAccountSettings& account, MailCheckState& state,
                           const MailSelection& selected, const CheckEnvironment& env) {
    if (selected.rows.size() != 1)
        return ActionOutcome{};
    bool byNumber = account.kind == AccountKind::Pop3 && !state.uidlSupported;
    auto session = sessionFor(account, state);
    ActionOutcome out;
    if (!open(account, *session, env, out))
        return out;
    int64_t n;
    if (Status found = numberOf(*session, byNumber, selected.rows[0], n); !found) {
        ActionOutcome f = failed(kErrMailId, found.error().text);
        (void)session->end(false);
        return f;
    }
    std::string text;
    // The session ends before the file is written or a viewer starts, so the connection is not
    // held while the mail is open.
    Status fetched = session->retrieve(n, text);
    (void)session->end(false);
    if (!fetched)
        return failed(kErrRetrieve, fetched.error().text);
    if (env.settings.useDefaultViewer) {
        out.viewPath = joinPath(env.folder, "vivorizud.eml");
        // The file has a fixed name and is replaced at each view; 0600 keeps it readable by the
        // owner only.
        Status written = writeFileAtomically(out.viewPath, text, 0600);
        if (!written)
            return failed(kErrOperation, written.error().text);
        Status opened = openDocument(out.viewPath);
        if (!opened)
            return failed(kErrOperation, "Failed to view mails.");
    } else {
        auto path = WriteViewFile(text);
        if (!path)
            return failed(kErrOperation, path.error().text);
        out.viewPath = *path;
        // The composer is started without waiting, so this returns as soon as the viewer is
        // launched.
        auto started = startProgram(siblingProgram("skyquill"), {out.viewPath}, false);
        if (!started)
            return failed(kErrOperation, started.error().text);
    }
    out.ok = true;
    return out;
}

Status NotifyComposerOfDownloads(bool wait) {
    // The wait flag decides whether this blocks until the composer's import has finished.
    auto started = startProgram(siblingProgram("skyquill"), {"UPDATEMAILBOX"}, wait);
    if (!started)
        return started.error();
    return Status::success();
}

}  // namespace viv
