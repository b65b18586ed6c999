#pragma once
// The commands of the account pages, and the steps that apply a worker's
// outcome to a page. Each command checks its preconditions, asks what must be
// asked on this thread, records what the worker needs on the page's model and
// hands the job to the scheduler; the messages are the program's own.
#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "checker/MailActions.h"
#include "checker/MailCheck.h"
#include "checker/Scheduler.h"
#include "murex/lib/PageCommand.h"
#include "murex/lib/PageCommandHost.h"

namespace viv::murex {

class AccountPage;

namespace text {
inline constexpr const char* kTitle = "Vivorizud";
inline constexpr const char* kErrorTitle = "Error";
inline constexpr const char* kNoSelectedItem = "No selected item.";
inline constexpr const char* kBusyNow = "Busy now. Try again later.";
inline constexpr const char* kConfirmDelete = "Are you sure to permanently delete these mails?";
inline constexpr const char* kConfirmDeleteWithoutUidl =
    "Wrong mail may be deleted because, this server does not support mail ID.\nDo you want to continue ?";
inline constexpr const char* kCannotDeleteWithoutUidl =
    "Cannot delete because this server does not support UIDL.";
inline constexpr const char* kIncorrectPassword = "Incorrect password.";
inline constexpr const char* kNoMailer =
    "No external mail application specified.\nSelect mail application first in configuration menu.";
inline constexpr const char* kUnknownException = "Unknown exception error.";
inline constexpr const char* kComposerName = "skyquill";
// "Could not find %1." with the name or path.
QString couldNotFind(const QString& what);
}  // namespace text

class PageCommands : public QObject {
    Q_OBJECT
  public:
    explicit PageCommands(PageCommandHost& host, QObject* parent = nullptr);

    // Connects the page's buttons, keys, menu and double click to the commands.
    void attach(AccountPage& page);

    void run(AccountPage& page, PageCommand command);
    void view(AccountPage& page);
    void reply(AccountPage& page);
    void checkMailbox(AccountPage& page);
    void runExternal(AccountPage& page);
    void saveToInbox(AccountPage& page);
    void deleteMails(AccountPage& page);
    void openWebPage(AccountPage& page);
    void linkWebPage(AccountPage& page);
    // A double click on the list: View with a selection (POP3, IMAP); on a
    // webmail page the window hides first, then View.
    void doubleClicked(AccountPage& page);

    // "Run External" and the tray's double-click action: the MAILER program.
    void runMailer();
    // Starts the composer program with `args`; "Could not find skyquill."
    // titled "Error" when it cannot be started.
    bool startComposer(const std::vector<std::string>& args);

    // The protection password: Accepted, Cancelled, or Wrong (after
    // "Incorrect password." was shown).
    SchedulerHost::PasswordAnswer askProtectionPassword();

    // After-steps on this thread once the worker's job has ended.
    void afterCheck(AccountPage& page, CheckOutcome& outcome);
    void afterAction(AccountPage& page, WorkerOperation op, const ActionOutcome& outcome);
    // An exception escaped the job: the page shows "Unknown exception
    // error." in red and every flag the job set is cleared (the scheduler's
    // busy flag by the caller, through checkCompleted or operationCompleted).
    void afterException(AccountPage& page, WorkerOperation op);

  private:
    void message(const QString& text, const QString& title = QString::fromLatin1(text::kTitle),
                 gui::MessageKind kind = gui::MessageKind::None);
    bool startWithSelection(AccountPage& page, WorkerOperation op, const std::vector<size_t>& rows);
    void webView(AccountPage& page);
    void runWebBrowser(AccountPage& page);
    void openAddress(const std::string& address);

    PageCommandHost& host_;
};

}  // namespace viv::murex
