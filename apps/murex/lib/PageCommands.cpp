/*
 * Turns each page command into checks, questions and a scheduler job, then applies the worker's
 * result back to the page. A command that needs rows stores them on the page's model as the
 * pending selection and marks the selection in use before asking the host to start the operation.
 * The after-steps (afterCheck, afterAction, afterException) clear those marks and the account's
 * busy flag, close the connection when nothing is left for the user, and tell the scheduler the
 * operation ended. Questions run a modal loop, so the worker's busy state is checked again after
 * each one.
 */
#include "murex/lib/PageCommands.h"

#include <QTimer>
#include <ctime>

#include "base/CheckError.h"
#include "base/Strings.h"
#include "checker/ReplyHandoff.h"
#include "murex/lib/AccountPage.h"
#include "murex/lib/Prompts.h"
#include "platform/Process.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SoundFile.h"
#include "webmail/BrowserLogin.h"

namespace viv::murex {

using gui::MessageKind;
using gui::qs;

QString text::couldNotFind(const QString& what) {
    return QStringLiteral("Could not find %1.").arg(what);
}

PageCommands::PageCommands(PageCommandHost& host, QObject* parent) : QObject(parent), host_(host) {}

void PageCommands::message(const QString& text, const QString& title, MessageKind kind) {
    host_.messages().showMessage(text, title, kind);
}

void PageCommands::attach(AccountPage& page) {
    // The page is the sender and this object the context, so each connection ends when either is
    // destroyed and the captured page reference is not used after the page is gone.
    connect(&page, &AccountPage::commandRequested, this, [this, &page](PageCommand c) { run(page, c); });
    connect(&page, &AccountPage::listDoubleClicked, this, [this, &page] { doubleClicked(page); });
}

// Each of the eight commands maps to one method; a value outside the enumeration does nothing.
void PageCommands::run(AccountPage& page, PageCommand command) {
    switch (command) {
        case PageCommand::View:
            return view(page);
        case PageCommand::Reply:
            return reply(page);
        case PageCommand::CheckMailbox:
            return checkMailbox(page);
        case PageCommand::RunExternal:
            return runExternal(page);
        case PageCommand::SaveToInbox:
            return saveToInbox(page);
        case PageCommand::Delete:
            return deleteMails(page);
        case PageCommand::OpenWebPage:
            return openWebPage(page);
        case PageCommand::LinkWebPage:
            return linkWebPage(page);
    }
}

// Only Accepted lets a caller go on; Cancel returns quietly, while a wrong password shows the
// error first and then returns Wrong.
SchedulerHost::PasswordAnswer PageCommands::askProtectionPassword() {
    std::optional<QString> typed = askPassword(host_.dialogParent());
    if (!typed)
        return SchedulerHost::PasswordAnswer::Cancelled;
    // Exact comparison: case and blanks count.
    if (gui::toStd(*typed) != CheckerSettings::protectionPassword(host_.settingsNow())) {
        message(QString::fromLatin1(text::kIncorrectPassword), QString::fromLatin1(text::kTitle),
                MessageKind::Error);
        return SchedulerHost::PasswordAnswer::Wrong;
    }
    return SchedulerHost::PasswordAnswer::Accepted;
}

// The selection is stored and marked in use before startOperation so it is in place when the job
// reads it. When the scheduler refuses, only the in-use flag is cleared; the pending selection
// stays as set.
bool PageCommands::startWithSelection(AccountPage& page, WorkerOperation op,
                                      const std::vector<size_t>& rows) {
    MailListModel& model = page.model();
    model.setPendingSelection(model.selectionOf(rows));
    model.setSelectionInUse(true);
    if (host_.startOperation(page.timerId(), op))
        return true;
    model.setSelectionInUse(false);
    return false;
}

void PageCommands::view(AccountPage& page) {
    if (page.isWebmail())
        return webView(page);
    if (!page.hasSelection()) {
        message(QString::fromLatin1(text::kNoSelectedItem));
        return;
    }
    // A busy worker makes View return without a message, before any question is asked.
    if (host_.workerBusy())
        return;
    const CheckerSettings& o = host_.options();
    // The password is asked here only when protection is on and allProtect is off.
    if (o.protection && !o.allProtect) {
        if (askProtectionPassword() != SchedulerHost::PasswordAnswer::Accepted)
            return;
        // While the password dialog was open the event loop ran and a job may have started, so
        // busy is checked again and reported as "Busy now." instead of starting.
        if (host_.workerBusy()) {
            message(QString::fromLatin1(text::kBusyNow));
            return;
        }
    }
    // The first selected row alone is viewed.
    startWithSelection(page, WorkerOperation::View, {page.selectedRows().front()});
}

// Webmail viewing needs no selection, and it asks the password whenever protection is on, whatever
// allProtect says. The pending selection is emptied, and the in-use flag is not set, since no rows
// are involved.
void PageCommands::webView(AccountPage& page) {
    if (host_.workerBusy())
        return;
    if (host_.options().protection) {
        if (askProtectionPassword() != SchedulerHost::PasswordAnswer::Accepted)
            return;
        if (host_.workerBusy()) {
            message(QString::fromLatin1(text::kBusyNow));
            return;
        }
    }
    // The browser logs in; the worker builds the page (it may ask the site).
    page.model().setPendingSelection({});
    host_.startOperation(page.timerId(), WorkerOperation::View);
}

// On a webmail page the report window hides and View runs even without a selection; elsewhere a
// double click with no selection does nothing and shows no message.
void PageCommands::doubleClicked(AccountPage& page) {
    if (page.isWebmail()) {
        host_.hideReportWindow();
        view(page);
        return;
    }
    if (page.hasSelection())
        view(page);
}

// With a selection, the first selected row's sender and subject are written for the composer; if
// that write fails the composer is not started. Without a selection the composer starts with
// nothing written.
void PageCommands::reply(AccountPage& page) {
    if (page.hasSelection()) {
        const MailListItem& row = page.model().row(static_cast<int>(page.selectedRows().front()));
        Status written = writeReplyHandoff(host_.programFolder(), row.from, row.subject);
        if (!written) {
            message(qs(written.error().text), QString::fromLatin1(text::kErrorTitle), MessageKind::Error);
            return;
        }
    }
    startComposer({});
}

// Returns false only after the "Could not find" error was shown, so callers need not report it
// again.
bool PageCommands::startComposer(const std::vector<std::string>& args) {
    auto started = startProgram(host_.composerProgram(), args, false);
    if (started)
        return true;
    message(text::couldNotFind(QString::fromLatin1(text::kComposerName)),
            QString::fromLatin1(text::kErrorTitle), MessageKind::Error);
    return false;
}

void PageCommands::checkMailbox(AccountPage& page) {
    host_.checkAccountNow(page.timerId());
}

void PageCommands::runExternal(AccountPage& page) {
    if (page.isWebmail())
        return runWebBrowser(page);
    runMailer();
}

// The mailer path is read fresh from the settings; an empty path shows the error and launches
// nothing.
void PageCommands::runMailer() {
    std::string mailer = CheckerSettings::mailerPath(host_.settingsNow());
    if (mailer.empty()) {
        message(QString::fromLatin1(text::kNoMailer), QString::fromLatin1(text::kTitle), MessageKind::Error);
        return;
    }
    host_.hideReportWindow();
    // A failed launch reports the path itself as the thing not found.
    if (!gui::launchTarget(mailer)) {
        message(text::couldNotFind(qs(mailer)));
        return;
    }
    if (host_.options().alwaysOnTop)
        host_.hideReportWindow();
}

// With no account for the timer, or no home page for its webmail type, nothing happens and nothing
// is shown.
void PageCommands::runWebBrowser(AccountPage& page) {
    MailAccount* account = host_.account(page.timerId());
    if (!account)
        return;
    std::string home = host_.webmailHomePage(account->webmailType);
    if (home.empty())
        return;
    openAddress(home);
}

void PageCommands::openAddress(const std::string& address) {
    Status opened = webmail::OpenSite(address);
    if (!opened)
        message(text::couldNotFind(qs(address)));
}

// Unlike View and Delete, a missing selection or a busy worker returns without any message; every
// selected row is saved, in selection order.
void PageCommands::saveToInbox(AccountPage& page) {
    if (!page.hasSelection() || host_.workerBusy())
        return;
    startWithSelection(page, WorkerOperation::SaveToInbox, page.selectedRows());
}

void PageCommands::deleteMails(AccountPage& page) {
    MailListModel& model = page.model();
    // The in-use flag is cleared at the start, so no refused or cancelled path below leaves it
    // set.
    model.setSelectionInUse(false);
    if (!page.hasSelection()) {
        message(QString::fromLatin1(text::kNoSelectedItem));
        return;
    }
    if (host_.workerBusy())
        return;
    // Confirmation comes before the busy recheck because the question itself runs the event loop.
    if (!askYesNo(host_.dialogParent(), QString::fromLatin1(text::kConfirmDelete)))
        return;
    if (host_.workerBusy()) {
        message(QString::fromLatin1(text::kBusyNow));
        return;
    }
    std::vector<size_t> rows = page.selectedRows();
    // Webmail pages and servers with UIDL skip straight to the delete; the by-number rules below
    // apply only to the rest.
    if (!page.isWebmail() && !model.page().uidlSupported) {
        // The server gives no identities: rows are deleted by number, which is
        // only safe for the whole list, and only with the user's yes.
        if (model.needsWithoutUidlQuestion()) {
            if (!askYesNo(host_.dialogParent(), QString::fromLatin1(text::kConfirmDeleteWithoutUidl)))
                return;
            // The yes is recorded on the model's page, which keeps it between operations, so the
            // question is not repeated while that answer holds.
            model.noteWithoutUidlAnswer(true);
            if (host_.workerBusy()) {
                message(QString::fromLatin1(text::kBusyNow));
                return;
            }
        }
        // Even after a yes, a selection whose wholeList is false is refused with "Cannot delete
        // because this server does not support UIDL."
        if (!model.selectionOf(rows).wholeList) {
            message(QString::fromLatin1(text::kCannotDeleteWithoutUidl));
            return;
        }
    }
    startWithSelection(page, WorkerOperation::Delete, rows);
}

void PageCommands::openWebPage(AccountPage& page) {
    MailAccount* account = host_.account(page.timerId());
    if (!account)
        return;
    // The address is stored in the WEBPAGE section under the account's name and trimmed; an empty
    // entry opens nothing.
    std::string entry = trim(host_.settingsNow().getString("WEBPAGE", account->name));
    if (entry.empty())
        return;
    host_.hideReportWindow();
    openAddress(entry.find("://") == std::string::npos ? "http://" + entry : entry);
}

void PageCommands::linkWebPage(AccountPage& page) {
    MailAccount* account = host_.account(page.timerId());
    if (!account)
        return;
    std::string stored = host_.settingsNow().getString("WEBPAGE", account->name);
    std::optional<QString> typed =
        askWebPageAddress(host_.dialogParent(), stored.empty() ? QStringLiteral("http://") : qs(stored));
    if (!typed)
        return;
    std::string entry = trim(gui::toStd(*typed));
    // Cancel or an unchanged entry writes nothing; an entry emptied by the user is written as an
    // empty value.
    if (entry == stored)
        return;
    Status written = host_.writeSetting("WEBPAGE", account->name, entry);
    if (!written)
        message(qs(written.error().text), QString::fromLatin1(text::kErrorTitle), MessageKind::Error);
}

void PageCommands::afterCheck(AccountPage& page, CheckOutcome& outcome) {
    MailAccount* account = host_.account(page.timerId());
    if (!account)
        return;
    // The busy flag is cleared before the outcome is applied, on the success and the failure path
    // alike.
    account->busy = false;
    applyCheckOutcome(account->state(), outcome, std::time(nullptr));
    if (checkFailed(outcome)) {
        // The old list stays; the status line says why.
        page.setStatus(qs(account->statusText), PageStatus::Error);
    } else {
        // Only a good check replaces the rows; showCheckResult uses up the outcome's items, so
        // they cannot be read after this call.
        page.model().showCheckResult(outcome, host_.options().mailCheckType, page.isWebmail());
        page.setStatus(qs(account->statusText),
                       account->newMailCount > 0 ? PageStatus::NewMail : PageStatus::NoNewMail);
    }
    // Downloads tell the composer to update its mailbox, whether or not the check itself failed.
    if (outcome.downloads > 0)
        startComposer({"UPDATEMAILBOX"});
}

void PageCommands::afterAction(AccountPage& page, WorkerOperation op, const ActionOutcome& outcome) {
    const int timerId = page.timerId();
    MailListModel& model = page.model();
    model.setSelectionInUse(false);
    model.setPendingSelection({});
    if (outcome.error != kErrNone)
        page.setStatus(qs(checkErrorText(outcome.error)), PageStatus::Error);
    // The connection stays open only while the report window is shown; for a delete there must
    // also be rows left, so deleting all three of three rows closes it even with the window shown.
    bool keepConnection = host_.reportWindowShown();
    switch (op) {
        case WorkerOperation::Delete:
            if (outcome.needsWithoutUidlAnswer)
                model.setUidlSupported(false);
            model.removeDeletedRows(outcome.deleted);
            // The user may act on the rows that remain.
            keepConnection = keepConnection && model.rowCount() > 0;
            break;
        case WorkerOperation::SaveToInbox:
            startComposer({"UPDATEMAILBOX"});
            break;
        case WorkerOperation::View:
        case WorkerOperation::Check:
            break;
    }
    if (!keepConnection)
        host_.closeConnection(timerId);
    if (MailAccount* account = host_.account(timerId))
        account->busy = false;
    // The scheduler is told the operation ended before the delete re-run is queued, so the
    // re-run's busy check does not see this finished job.
    host_.operationCompleted(timerId);
    if (outcome.needsWithoutUidlAnswer) {
        // The server turned out to give no identities: ask, then start again.
        QTimer::singleShot(0, &page, [this, &page] { deleteMails(page); });
        return;
    }
    // Failures are reported only for View and Delete; a failed save shows only on the status line.
    if (!outcome.ok && (op == WorkerOperation::View || op == WorkerOperation::Delete))
        host_.reportOperationFailure(op);
}

void PageCommands::afterException(AccountPage& page, WorkerOperation op) {
    page.model().setSelectionInUse(false);
    page.model().setPendingSelection({});
    page.setStatus(QString::fromLatin1(text::kUnknownException), PageStatus::Error);
    if (MailAccount* account = host_.account(page.timerId()))
        account->busy = false;
    // After an exception the connection is always closed, whatever the report window shows.
    host_.closeConnection(page.timerId());
    // For a Check the scheduler's end step is left to the caller.
    if (op != WorkerOperation::Check)
        host_.operationCompleted(page.timerId());
}

}  // namespace viv::murex
