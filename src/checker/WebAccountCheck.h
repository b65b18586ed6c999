#pragma once
// The check of a webmail account in the checker's terms: the web check of
// the account's rule with the checker's settings, its rows as report rows.
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#include "checker/MailActions.h"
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

// One web check on the worker. Errors: 16 no rule, 13 login failed, 1 list
// failed. The rows keep the site's texts; their date and size values are
// read from those texts where they can be (parseWebDate, parseSizeText).
CheckOutcome CheckWebAccount(const MailAccountSettings& account, const CheckEnvironment& env,
                             webmail::WebmailEngine& engine);

// The page commands that reach the site, on the worker: delete or save the
// selected mails. ok when the command ran; `deleted` lists the mails the site
// deleted, `saved` counts the mails stored for the Inbox. Error 13 when the
// rule cannot do it or the login failed.
ActionOutcome DeleteSelectedOnWeb(const MailAccountSettings& account, const MailSelection& selected,
                                  webmail::WebmailEngine& engine);
ActionOutcome SaveSelectedFromWeb(const MailAccountSettings& account, const MailSelection& selected,
                                  const CheckEnvironment& env, webmail::WebmailEngine& engine);

// A site's date text as a time, when it reads as a mail date.
std::optional<std::time_t> parseWebDate(std::string_view text);

}  // namespace viv
