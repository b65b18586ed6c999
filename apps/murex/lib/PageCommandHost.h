#pragma once
// What the page commands need from the tray program: the scheduler's busy
// flag and operations, the report window, the settings and the message
// routine. The program implements it; tests give a recording one.
#include <QString>
#include <string>

#include "base/Result.h"
#include "checker/CheckerSettings.h"
#include "checker/MailAccount.h"
#include "checker/Scheduler.h"
#include "platform/IniDocument.h"
#include "qtsupport/MessageRoutine.h"

class QWidget;

namespace viv::murex {

class PageCommandHost {
  public:
    virtual ~PageCommandHost() = default;

    // The worker runs or has a job queued (the scheduler's busy flag).
    virtual bool workerBusy() const = 0;
    // The scheduler's startOperation: false (nothing started) while busy.
    virtual bool startOperation(int timerId, WorkerOperation op) = 0;
    virtual void checkAccountNow(int timerId) = 0;
    // The scheduler's end of a view, delete or save, and its failure message.
    virtual void operationCompleted(int timerId) = 0;
    virtual void reportOperationFailure(WorkerOperation op) = 0;
    // Closes the account's idle connection (on the worker).
    virtual void closeConnection(int timerId) = 0;

    virtual void hideReportWindow() = 0;
    virtual bool reportWindowShown() const = 0;

    // nullptr when no account has that timer.
    virtual MailAccount* account(int timerId) = 0;
    virtual const CheckerSettings& options() const = 0;
    // murex.ini as it is now, and one key written to it.
    virtual IniDocument settingsNow() const = 0;
    virtual Status writeSetting(const std::string& section, const std::string& key,
                                const std::string& value) = 0;

    virtual std::string programFolder() const = 0;
    // The composer program ("skyquill" next to this program).
    virtual std::string composerProgram() const = 0;
    // A webmail type's home page (the rule's base_url); empty when unknown.
    virtual std::string webmailHomePage(int webmailType) const = 0;

    virtual gui::MessageSink& messages() = 0;
    // Parent of the questions the commands ask.
    virtual QWidget* dialogParent() = 0;
};

}  // namespace viv::murex
