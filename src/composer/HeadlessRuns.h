#pragma once
// The composer's runs that open no window: they do their job and end.
#include <string>

namespace viv::composer {

// UPDATEMAILBOX: imports the downloaded mails of `folder` into the Inbox and
// tells an open mailbox window to reload it (wParam 2). Returns the import's
// error text, empty when all went well.
std::string runUpdateMailbox(const std::string& folder);

// BANNER: fetches the banner pages named in "<folder>/murex.ini"; errors are
// ignored.
void runBanner(const std::string& folder);

}  // namespace viv::composer
