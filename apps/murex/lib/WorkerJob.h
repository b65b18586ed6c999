#pragma once
// What the worker is given and what it gives back: values only. A job holds
// copies of the account's settings, of the page's rows or selection and of
// the user's answers; a result holds the account's timer id and the outcome.
#include <string>
#include <vector>

#include "checker/MailActions.h"
#include "checker/MailCheck.h"
#include "checker/Scheduler.h"

namespace viv::murex {

struct WorkerJob {
    int timerId = 0;
    WorkerOperation operation = WorkerOperation::Check;
    MailAccountSettings account;
    // Check: the rows the page shows, so seen mails are not fetched again.
    std::vector<MailListItem> shownRows;
    // View, Delete, Save to Inbox: the selected rows.
    MailSelection selection;
    // Delete: the user agreed to delete by number.
    bool withoutUidlConfirmed = false;
    // Program folder and options; the worker sets the stop flag.
    CheckEnvironment env;
};

struct WorkerResult {
    int timerId = 0;
    WorkerOperation operation = WorkerOperation::Check;
    CheckOutcome check;      // Check
    ActionOutcome action;    // View, Delete, Save to Inbox
    bool exception = false;  // an exception escaped the job
    std::string exceptionText;
};

}  // namespace viv::murex
