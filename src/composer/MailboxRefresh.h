#pragma once
// The refresh message lives in platform, beside its listener; these names
// keep the composer's callers as they were.
#include "platform/MailboxRefresh.h"

namespace viv::composer {

using viv::kMailboxRefreshMessage;
using viv::kMailboxWindowTitle;
using viv::mailboxWindowSocketPath;
using viv::postMailboxRefresh;

}  // namespace viv::composer
