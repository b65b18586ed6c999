#pragma once
// Opening a webmail site in the user's browser, at its home page or already
// logged in: a small page holding the site's login form with the account's
// credentials as hidden fields submits itself on load, so the browser (not
// the checker) logs in and keeps the site's cookies.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "webmail/WebmailSession.h"

namespace viv::webmail {

using DocumentOpener = std::function<Status(const std::string&)>;

// The self-submitting form page for action and form data ("a=1&b=2": split at
// "&", stopping at the first empty part; each part split at its first "=").
// The action, names and values are HTML-escaped, so the browser submits the
// original values and no value can end the attribute.
std::string buildLoginFormPage(std::string_view action, std::string_view formData);

// Runs the rule's before-steps (the first failing one ends them) and builds
// the page with the rule's browser_login (or login_url) and browser_login_data
// (or login_data), "[USER]" and "[PASS]" as they stand and "[KEY]" as found.
std::string BuildBrowserLoginPage(WebmailSession& session, const std::string& user,
                                  const std::string& password);

// Opens url in the default browser when it is an http or https address (one
// argument, no shell). Other addresses are refused.
Status OpenSite(const std::string& url, const DocumentOpener& opener = {});

// Writes page to a private temporary file (0600 in a 0700 folder), opens it
// in the default browser and removes it after removeAfter (the browser has
// read it by then). Returns the file's path.
Result<std::string> ShowPage(const std::string& page, const DocumentOpener& opener = {},
                             std::chrono::milliseconds removeAfter = std::chrono::seconds(60));

}  // namespace viv::webmail
