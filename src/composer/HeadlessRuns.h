#pragma once
// The composer's runs that open no window: they do their job and end.
#include <string>

#include "composer/CommandLine.h"

namespace viv::composer {

struct UpdateMailboxResult {
    int exitCode = 0;  // 0 when every download was imported (or there was none), else 1
    std::string err;   // for standard error: why the import failed, or empty
};

// UPDATEMAILBOX: imports the downloaded mails of `folder` into the Inbox and
// tells an open mailbox window to reload it (ReloadInbox). An import that failed
// or stopped early (the Inbox locked, not a mailbox, damaged or full, a
// download that could not be copied) ends with 1 and its reason, so that the
// checker and scripts can tell that mails are still waiting. The Inbox lock
// is waited for at most lockWaitMs.
UpdateMailboxResult runUpdateMailbox(const std::string& folder, int lockWaitMs = 30000);

// BANNER: fetches the banner pages named in "<folder>/murex.ini"; errors are
// ignored.
void runBanner(const std::string& folder);

struct HeadlessSendResult {
    int exitCode = 1;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

// --send: the compose window's Send without the window. The settings are
// "<folder>/skyquill.ini" (with the PASSWORD conversion); the body comes from
// the body file, or else from bodyFd (standard input), at most 64 MB. An
// empty "SMTP" says that no server is set. Exit 0 on success (also when only
// storing in the Outbox failed, which is reported on standard error).
HeadlessSendResult runHeadlessSend(const CommandLine& command, const std::string& folder, int bodyFd);

}  // namespace viv::composer
