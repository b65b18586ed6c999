/*
 * Runs a WebmailRule's steps against its site through a WebTransport. Every request goes through
 * RequestGet or RequestPost, which fill in placeholders and then record the host the request ended
 * on in server_. TakePage copies the response into page_, and later steps search page_ for the
 * session key, forms, next-page links and download values. Login must come first: it runs the
 * before-steps, the credentials step and the login-steps in that order, and List, Download and
 * Delete then rely on the cookies, server_ and key_ it leaves behind. failureKind_ keeps the
 * reason the last request or form step failed.
 */
#include "webmail/WebmailSession.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/Strings.h"
#include "platform/Files.h"
#include "proto/http/HttpUrl.h"
#include "webmail/HtmlText.h"
#include "webmail/ListPage.h"

namespace viv::webmail {

// Builds the result only when there is a hit, and leaves s untouched otherwise. An empty from
// returns at once, because it would match at every position and pos would never advance. Replaced
// text is never rescanned: "a[K]b" with [K]→"x[K]" gives "ax[K]b".
void replaceAllIn(std::string& s, std::string_view from, std::string_view to) {
    if (from.empty())
        return;
    std::string out;
    size_t pos = 0;
    bool any = false;
    for (;;) {
        size_t hit = s.find(from, pos);
        if (hit == std::string::npos)
            break;
        any = true;
        out.append(s, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    if (!any)
        return;
    out.append(s, pos, std::string::npos);
    s.swap(out);
}

// Every character outside the set is dropped, "/" included, so the name cannot leave its folder. A
// dot is skipped only while nothing is kept yet: "..a.b" gives "a.b". The result is cut to 200
// characters.
std::string traceFileName(std::string_view name) {
    std::string out;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (ok && !(out.empty() && c == '.'))
            out += c;
    }
    if (out.empty())
        out.push_back('_');
    return out.substr(0, 200);
}

namespace {

// Length of the tag at the start of text up to and including its ">"; a ">"
// inside a quoted attribute value does not end it. The whole text when the
// tag never closes.
size_t tagLength(std::string_view text) {
    // quote holds the opening quote character, and only the same character closes it. In <input
    // value="a>b"> the first ">" is skipped and the last one ends the tag.
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return text.size();
}

}  // namespace

WebmailSession::WebmailSession(WebmailRule rule, std::unique_ptr<WebTransport> transport,
                               std::string traceFolder)
    : rule_(std::move(rule)), transport_(std::move(transport)), traceFolder_(std::move(traceFolder)) {}

// key_ and page_ are left as they are; Login clears key_ itself.
void WebmailSession::Reset() {
    server_.clear();
    failureKind_ = ErrorKind::Unknown;
    loggedOut_ = false;
}

bool WebmailSession::RequestGet(std::string url, const std::string& header) {
    // Login resets server_, so "[SERVER]" in its first request becomes the empty text. Later
    // requests get the host of the previous successful one.
    replaceAllIn(url, "[SERVER]", server_);
    replaceAllIn(url, "[KEY]", key_);
    url_ = url;
    if (Status sent = transport_->get(url, header); !sent) {
        failureKind_ = sent.error().kind;
        return false;
    }
    // Changed only on success; a failed request leaves the previous host in place.
    server_ = transport_->finalHost();
    return true;
}

bool WebmailSession::RequestPost(std::string url, std::string body, const std::string& header) {
    // "[KEY]" is replaced in the URL or else in the body, never in both; "[SERVER]" is not
    // replaced in a POST.
    if (url.find("[KEY]") != std::string::npos)
        replaceAllIn(url, "[KEY]", key_);
    else
        replaceAllIn(body, "[KEY]", key_);
    url_ = url;
    if (Status sent = transport_->post(url, body, header); !sent) {
        failureKind_ = sent.error().kind;
        return false;
    }
    server_ = transport_->finalHost();
    return true;
}

void WebmailSession::TakePage(bool append) {
    if (!append)
        page_.clear();
    page_ += transport_->pageText();
    if (rule_.debug_mode)
        writeTrace();
}

void WebmailSession::writeTrace() {
    if (traceFolder_.empty() || !makeFolders(traceFolder_, 0700))
        return;
    // The counter makes one file per page taken; Login resets it to 0.
    std::string path =
        joinPath(traceFolder_, traceFileName(rule_.module_name + std::to_string(traceCounter_++) + ".htm"));
    // An older trace of the same name goes; never follow a link planted there.
    ::unlink(path.c_str());
    // O_EXCL with O_NOFOLLOW makes the open fail if the unlink left anything behind, and the trace
    // is then skipped.
    UniqueFd fd = openFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (!fd)
        return;
    std::string head =
        std::string("<!-- VivorIzud: ").append(url_).append(" : (").append(server_).append(") -->\r\n");
    (void)writeAll(fd.get(), head.data(), head.size());
    (void)writeAll(fd.get(), page_.data(), page_.size());
}

// An empty finder keeps the key found by an earlier step. "URL=" or "url=" take a URL-style value;
// any other finder takes a plain attribute value.
void WebmailSession::findKey(const std::string& finder) {
    if (finder.empty())
        return;
    key_ = (finder == "URL=" || finder == "url=") ? FindUrl(page_, finder) : FindValue(page_, finder);
}

bool WebmailSession::runStep(const RuleStep& step) {
    if (step.path.starts_with("form://"))
        return FormSubmit(step.path.substr(7));
    // A step without data is a GET, and one with data is a POST.
    bool ok = step.data.empty() ? RequestGet(step.path, step.header)
                                : RequestPost(step.path, step.data, step.header);
    if (!ok)
        return false;
    TakePage(false);
    findKey(step.keyFind);
    return true;
}

bool WebmailSession::FormSubmit(const std::string& name) {
    // The copy has its scripts and comments stripped, so a form name that appears only inside them
    // does not match.
    std::string copy = StripScriptsAndComments(page_);
    long at = FindNoCase(copy, std::string(1, '"').append(name).append(1, '"'), 0);
    if (at < 0) {
        // The page the site sent lacks the form the rule names.
        failureKind_ = ErrorKind::Malformed;
        return false;
    }
    size_t start = 0;
    // The last "<form " before the name.
    for (long f = FindNoCase(copy, "<form ", 0); f >= 0 && f < at; f = FindNoCase(copy, "<form ", f + 1))
        start = static_cast<size_t>(f);
    long end = FindNoCase(copy, "</form>", start);
    // Without "</form>" the form runs to the end of the page.
    std::string_view form = std::string_view(copy).substr(start, end < 0 ? std::string::npos : end - start);
    std::string action = DecodeCharEntities(FindUrl(form, "action="));
    if (action.empty()) {
        failureKind_ = ErrorKind::Malformed;
        return false;
    }
    // A relative action is resolved against the page, as a browser would.
    if (auto base = http::HttpUrl::parse(transport_->finalUrl()); base && !http::isWebAddress(action))
        action = http::resolveReference(*base, action);
    if (!http::isWebAddress(action)) {
        failureKind_ = ErrorKind::Malformed;
        return false;
    }
    std::string body;
    // Collection stops at the first <input> that has no name. Each field is sent as name=value
    // followed by "&", so the body ends with "&".
    for (long in = FindNoCase(form, "<input ", 0); in >= 0; in = FindNoCase(form, "<input ", in + 1)) {
        std::string_view rest = form.substr(static_cast<size_t>(in));
        // The fields of this tag only, so that a value of a later tag is never taken.
        std::string_view tag = rest.substr(0, tagLength(rest));
        std::string fieldName = FindValue(tag, "name=");
        if (fieldName.empty())
            break;
        body += EscapeUrl(DecodeCharEntities(fieldName)) + "=" +
                EscapeUrl(DecodeCharEntities(FindValue(tag, "value=")));
        body += "&";
    }
    if (!RequestPost(action, body, ""))
        return false;
    TakePage(false);
    return true;
}

bool WebmailSession::Login(const std::string& user, const std::string& password) {
    Reset();
    traceCounter_ = 0;
    key_.clear();
    transport_->clearCookies();
    for (const RuleStep& s : rule_.before)
        if (!runStep(s))
            return false;
    if (!rule_.login_url.empty()) {
        // The user name and password are URL-escaped before they go into the data; "[USER]" and
        // "[PASS]" are replaced only there.
        RuleStep cred{rule_.login_url, rule_.login_data, rule_.login_header, rule_.login_key_find};
        replaceAllIn(cred.data, "[USER]", EscapeUrl(user));
        replaceAllIn(cred.data, "[PASS]", EscapeUrl(password));
        if (!runStep(cred))
            return false;
    }
    for (const RuleStep& s : rule_.login)
        if (!runStep(s))
            return false;
    // Runs only when every step succeeded.
    transport_->clearBody();
    return true;
}

std::string WebmailSession::nextPageUrl(const std::string& requestUrl, int& counter, bool& more) {
    more = false;
    const std::string& find = rule_.nextpage_find;
    if (find.empty())
        return {};
    // Without "[INT]", the text must occur in the page. Its link is resolved against the final
    // URL, or against the request URL when the transport has none, and is returned as the next
    // page.
    if (find.find("[INT]") == std::string::npos) {
        if (FindExact(page_, find) == std::string::npos)
            return {};
        std::string link = DecodeCharEntities(FindLinkHref(page_, find));
        if (link.empty())
            return {};
        auto base =
            http::HttpUrl::parse(transport_->finalUrl().empty() ? requestUrl : transport_->finalUrl());
        if (!base)
            return {};
        std::string next = http::resolveReference(*base, link);
        // Only web addresses; an https site never continues over http.
        auto parsed = http::HttpUrl::parse(next);
        if (!parsed || !parsed->isWeb() || (base->isHttps() && !parsed->isHttps()))
            return {};
        more = true;
        return next;
    }
    // Counter mode never returns a URL; List fills the advanced counter into the mailbox URL
    // instead. With start 0, inc 20 and find "start=[INT]", the counter becomes 20, and more is
    // true when the page contains "start=20".
    counter += rule_.nextpage_inc;
    std::string text = find;
    replaceAllIn(text, "[INT]", std::to_string(counter));
    more = FindExact(page_, text) != std::string::npos;
    return {};
}

bool WebmailSession::List(std::vector<WebMailItem>& items) {
    items.clear();
    listEndedEarly_ = false;
    for (size_t m = 0; m < rule_.mailboxes.size(); ++m) {
        const RuleMailbox& mb = rule_.mailboxes[m];
        std::string pageUrl = mb.url;
        int counter = rule_.nextpage_start;
        // Each mailbox restarts the counter at nextpage_start and starts again from its own URL.
        for (int pages = 0;;) {
            std::string requestUrl = pageUrl;
            replaceAllIn(requestUrl, "[INT]", std::to_string(counter));
            replaceAllIn(requestUrl, "[MBOX]", mb.name);
            if (!RequestGet(requestUrl, "")) {
                listEndedEarly_ = true;
                transport_->clearBody();
                // Items already read, even from earlier mailboxes, are kept, and the call still
                // counts as a success if there are any.
                return !items.empty();
            }
            TakePage(false);
            bool more = false;
            // Runs before ParsePage, while page_ still holds this list page.
            std::string next = nextPageUrl(requestUrl, counter, more);
            if (more && !next.empty())
                pageUrl = next;
            ParsePage(rule_, page_, static_cast<int>(m), items);
            ++pages;
            // With the default pageLimit_ of 2, each mailbox reads at most two pages. A limit of 0
            // leaves kMaxPagesPerMailbox as the only bound.
            if ((pageLimit_ != 0 && pages >= pageLimit_) || !more || pages >= kMaxPagesPerMailbox)
                break;
        }
    }
    transport_->clearBody();
    return true;
}

std::string WebmailSession::withMailbox(std::string url, int mailbox) const {
    size_t at = url.find("[MBOX]");
    // "[MBOX]" is filled in only when it is not at position 0 and mailbox is a valid index;
    // otherwise the URL is returned with the placeholder still in it.
    if (at != std::string::npos && at > 0 && mailbox >= 0 &&
        static_cast<size_t>(mailbox) < rule_.mailboxes.size())
        replaceAllIn(url, "[MBOX]", rule_.mailboxes[static_cast<size_t>(mailbox)].name);
    return url;
}

bool WebmailSession::fetchForDownloadValue(const std::string& uid) {
    // Every placeholder that is present fetches this same key page again, so a URL with all three
    // makes three requests.
    std::string keyUrl = rule_.down_key_url;
    replaceAllIn(keyUrl, "[UID]", uid);
    if (!RequestGet(keyUrl, ""))
        return false;
    TakePage(false);
    return true;
}

std::string WebmailSession::Download(const std::string& uid, int mailbox) {
    // An empty down_url selects header mode: down_header_url is fetched first, and then
    // down_body_url is appended to it.
    bool headerMode = rule_.down_url.empty();
    std::string url = headerMode ? rule_.down_header_url : rule_.down_url;
    if (url.empty())
        return {};
    std::string found;  // the last value found; it stands for all three in the body URL
    if (url.find("[DOWNKEY]") != std::string::npos) {
        if (!fetchForDownloadValue(uid))
            return {};
        std::string key;
        if (!FindDownKey(page_, rule_.down_key, key))
            return {};
        replaceAllIn(url, "[DOWNKEY]", key);
        found = key;
    }
    if (url.find("[DOWNLINK]") != std::string::npos) {
        if (!fetchForDownloadValue(uid))
            return {};
        std::string link = DecodeCharEntities(FindLinkHref(page_, rule_.down_link));
        replaceAllIn(url, "[DOWNLINK]", link);
        found = link;
    }
    if (url.find("[DOWNHTTPFIND]") != std::string::npos) {
        if (!fetchForDownloadValue(uid))
            return {};
        std::string value = FindQuoted(page_, rule_.down_httpfind);
        if (value.empty())
            return {};
        replaceAllIn(url, "[DOWNHTTPFIND]", value);
        found = value;
    }
    replaceAllIn(url, "[UID]", uid);
    url = withMailbox(url, mailbox);
    if (!RequestGet(url, "") || !transport_->deliveredWhole())
        return {};
    TakePage(false);
    if (headerMode && !rule_.down_body_url.empty()) {
        std::string body = rule_.down_body_url;
        // "[DOWNKEY]" and "[DOWNLINK]" are replaced only past position 0, while "[DOWNHTTPFIND]"
        // is replaced anywhere. All three get found.
        if (body.find("[DOWNKEY]") != std::string::npos && body.find("[DOWNKEY]") > 0)
            replaceAllIn(body, "[DOWNKEY]", found);
        if (body.find("[DOWNLINK]") != std::string::npos && body.find("[DOWNLINK]") > 0)
            replaceAllIn(body, "[DOWNLINK]", found);
        replaceAllIn(body, "[DOWNHTTPFIND]", found);
        replaceAllIn(body, "[UID]", uid);
        body = withMailbox(body, mailbox);
        if (!RequestGet(body, "") || !transport_->deliveredWhole())
            return {};
        TakePage(true);
    }
    std::string text = page_;
    // Each pass cuts from the last "\n" on, and stops when the only one left is at position 0.
    // With "a\nb\nc", tail 1 gives "a\nb" and head 1 then gives "b".
    for (int i = 0; i < rule_.down_remove_tail && !text.empty(); ++i) {
        size_t lf = text.rfind('\n');
        if (lf == std::string::npos || lf == 0)
            break;
        text.erase(lf);
    }
    for (int i = 0; i < rule_.down_remove_head && !text.empty(); ++i) {
        size_t lf = text.find('\n');
        if (lf == std::string::npos)
            break;
        text.erase(0, lf + 1);
    }
    if (rule_.down_filter == 1)
        DecodeText(text, false);
    return text;
}

bool WebmailSession::Delete(const std::string& uid, int mailbox) {
    if (rule_.delete_url.empty())
        return false;
    std::string url = rule_.delete_url;
    replaceAllIn(url, "[UID]", uid);
    url = withMailbox(url, mailbox);
    // A request that fails gives false; a request that succeeds still needs a 2xx status.
    bool ok = RequestGet(url, "");
    // A delete is done only when the site answered it with success (a 404 is not).
    if (ok && !(transport_->status() >= 200 && transport_->status() <= 299))
        ok = false;
    // Outside debug mode, page_ keeps the previous page.
    if (rule_.debug_mode)
        TakePage(false);
    return ok;
}

void WebmailSession::Logout() {
    if (!rule_.logout_url.empty()) {
        // A failed logout request is not reported: Reset sets failureKind_ back to Unknown.
        bool ok = RequestGet(rule_.logout_url, "");
        if (ok && rule_.debug_mode)
            TakePage(false);
    }
    loggedOut_ = true;
    Reset();
    // Reset clears loggedOut_, so it is set again. The session counts as logged out whether or not
    // a logout URL was given and whether or not its request succeeded.
    loggedOut_ = true;
}

}  // namespace viv::webmail
