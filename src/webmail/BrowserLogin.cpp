/*
 * Builds and shows a page that logs the user's browser into a webmail site, and opens http or
 * https addresses in the browser. BuildBrowserLoginPage runs the rule's before-steps through the
 * session to pick up a key, fills the placeholders in the form data and passes it to
 * buildLoginFormPage, which writes each field as an escaped hidden input. ShowPage then writes
 * that page to a private temporary file, hands the path to the opener or openDocument, and removes
 * the file later from a detached thread.
 */
#include "webmail/BrowserLogin.h"

#include <unistd.h>

#include <thread>

#include "base/CheckError.h"
#include "platform/Files.h"
#include "platform/PrivateTemp.h"
#include "platform/Process.h"
#include "proto/http/HttpUrl.h"
#include "webmail/HtmlText.h"

namespace viv::webmail {

std::string buildLoginFormPage(std::string_view action, std::string_view formData) {
    std::string page =
        "<html>\r\n<head>\r\n<title>Connecting...</title>\r\n<script language=\"JavaScript\">\r\n<!--\r\n"
        "function formSubmit()\r\n{\r\ndocument.MyForm.submit();\r\n}\r\n//-->\r\n</script>\r\n</head>\r\n"
        "<body onLoad=\"javascript:formSubmit();\">\r\n<form name=MyForm method=post action=\"";
    page += EscapeHtml(action);
    page += "\" target=\"_self\">\r\n";
    // Splits "a=1&b=2" into fields. "user=bob&pass" gives user="bob" and pass="" (a part without
    // "=" keeps its whole text as the name). "a=1&&b=2" stops at the empty part, so only "a" is
    // written. Empty form data writes no inputs.
    size_t pos = 0;
    while (pos <= formData.size()) {
        size_t amp = formData.find('&', pos);
        std::string_view part =
            formData.substr(pos, amp == std::string_view::npos ? formData.npos : amp - pos);
        if (part.empty())
            break;
        size_t eq = part.find('=');
        std::string_view name = part.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
        page += "<input type=\"hidden\" name=\"" + EscapeHtml(name) + "\" value=\"" + EscapeHtml(value) +
                "\">\r\n";
        if (amp == std::string_view::npos)
            break;
        pos = amp + 1;
    }
    page += "</form>\r\n</body>\r\n</html>\r\n";
    return page;
}

std::string BuildBrowserLoginPage(WebmailSession& session, const std::string& user,
                                  const std::string& password) {
    const WebmailRule& rule = session.rule();
    std::string action = rule.browser_login.empty() ? rule.login_url : rule.browser_login;
    std::string data = rule.browser_login_data.empty() ? rule.login_data : rule.browser_login_data;
    // Each before-step with a keyFind overwrites key, so the last step that ran and has one
    // decides the key. If no step sets it, "[KEY]" becomes empty.
    std::string key;
    for (const RuleStep& step : rule.before) {
        bool ok = step.data.empty() ? session.RequestGet(step.path, step.header)
                                    : session.RequestPost(step.path, step.data, step.header);
        if (!ok)
            break;
        session.TakePage(false);
        if (!step.keyFind.empty())
            key = FindValue(session.page(), step.keyFind);
    }
    replaceAllIn(data, "[USER]", user);
    replaceAllIn(data, "[PASS]", password);
    replaceAllIn(data, "[KEY]", key);
    return buildLoginFormPage(action, data);
}

Status OpenSite(const std::string& url, const DocumentOpener& opener) {
    // Both checks must pass: the scheme test and a full parse.
    if (!http::isWebAddress(url) || !http::HttpUrl::parse(url))
        return makeError(kErrOperation, "only http and https addresses are opened", ErrorKind::Malformed);
    return opener ? opener(url) : openDocument(url);
}

Result<std::string> ShowPage(const std::string& page, const DocumentOpener& opener,
                             std::chrono::milliseconds removeAfter) {
    auto file = createPrivateTempFile("login", ".html");
    if (!file)
        return file.error();
    UniqueFd fd(file->fd);
    bool written = writeAll(fd.get(), page.data(), page.size());
    // Closes the descriptor before the browser is started, so the file is complete and not held
    // open when it reads it.
    fd.reset();
    std::string path = file->path;
    // Every failure path unlinks the file, so a page holding the password is not left behind.
    if (!written) {
        ::unlink(path.c_str());
        return makeError(kErrOperation, "cannot write " + path, ErrorKind::LocalFile);
    }
    Status opened = opener ? opener(path) : openDocument(path);
    if (!opened) {
        ::unlink(path.c_str());
        return opened.error();
    }
    // The page holds the password: it goes once the browser has had time to read it.
    std::thread([path, removeAfter] {
        std::this_thread::sleep_for(removeAfter);
        ::unlink(path.c_str());
    }).detach();
    return path;
}

}  // namespace viv::webmail
