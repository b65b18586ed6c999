#pragma once
// The check of a webmail account in the checker's terms: the web check of
// the account's rule with the checker's settings, its rows as report rows.
#include <memory>

#include "checker/MailCheck.h"
#include "checker/WebmailTypeName.h"
#include "webmail/WebmailEngine.h"

namespace viv {

// An engine with every rule file of "<folder>/rule", on the transport that
// "UseMsHttp" selects.
std::unique_ptr<webmail::WebmailEngine> makeWebmailEngine(const CheckEnvironment& env);

// The type names of the loaded rules (module_name, display_name_ENG) in rule
// order, for reading the webmail accounts.
WebmailTypeNames webmailTypeNamesOf(const webmail::WebmailEngine& engine);

// One web check. Errors: 16 no rule, 13 login failed, 1 list failed.
// Sets account.newMailCount and account.lastReason.
CheckOutcome CheckWebAccount(MailAccount& account, const CheckEnvironment& env,
                             webmail::WebmailEngine& engine);

}  // namespace viv
