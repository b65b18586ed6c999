/*
 * Runs HTTP requests over streams opened by the connector. Open resets the headers and parses the
 * address, and AddHeader collects request headers. Send then loops over exchange, which builds the
 * request text with buildRequest, sends it, feeds the reply into an HttpResponseParser, and stores
 * the status, headers, body and any Set-Cookie values. After each exchange Send decides from the
 * status whether to finish, follow a redirect through followRedirect, or retry once. Open must
 * come first, because exchange reads the method, target and headers it sets; the response fields
 * are reset at the start of every exchange, so they always describe the last one.
 */
#include "proto/http/HttpClient.h"

#include <chrono>
#include <ctime>

#include "base/Strings.h"

namespace viv::http {

const char* const kUserAgent =
    "Mozilla/5.0 (X11; U; Linux i686; en-US; rv:1.8.1.16) Gecko/20080702 Firefox/2.0.0.16";
const char* const kFormContentType = "application/x-www-form-urlencoded";

namespace {

// The explicit length 3 matters: a plain "\r\n\0" literal would end at the NUL, so only CR and LF
// would be searched for.
bool hasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The stream reports the peer's orderly close as an error; that is the normal
// end of a response sent with "Connection: Close".
bool isOrderlyClose(const Error& e) {
    // Recognises the close only by the word "closed" in the stream's error text, so it depends on
    // how the stream words that error.
    return e.text.find("closed") != std::string::npos;
}

// A failure of the stream below is a transport failure unless the stream
// said otherwise (a stop, say).
Error streamFailure(const Error& e) {
    return makeError(e.code, e.text, e.kind == ErrorKind::Unknown ? ErrorKind::Transport : e.kind);
}

// Wall-clock seconds since the epoch, handed to the cookie jar both when storing cookies and when
// choosing which ones to send.
int64_t nowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

HttpClient::HttpClient(Connector connector) : connector_(std::move(connector)) {}

Status HttpClient::Open(std::string_view method, std::string_view url) {
    // Both header lists are emptied before parsing, so a bad address still leaves the header lists
    // empty while target_ and method_ keep the previous request's values.
    requestHeaders_.clear();
    responseHeaders_.clear();
    (void)AddHeader("Content-Type", contentType_);
    (void)AddHeader("User-Agent", userAgent_);
    auto parsed = HttpUrl::parse(url);
    if (!parsed)
        return makeError(0, "bad address", ErrorKind::Malformed);
    target_ = std::move(*parsed);
    method_ = toUpper(method);
    currentUrl_ = std::string(url);
    return Status::success();
}

Status HttpClient::AddHeader(std::string_view name, std::string_view value) {
    // Names are compared ignoring case, so "host" or "content-length" are refused as well;
    // buildRequest writes Host, Connection and Content-Length itself.
    static const char* own[] = {"Content-Length", "Authorization", "Host",
                                "Connection",     "Content-MD5",   "Proxy-Authorization"};
    for (const char* o : own)
        if (iequals(name, o))
            return makeError(0, std::string(o) + " is written by the client itself", ErrorKind::Malformed);
    if (name.empty() || hasLineBreakOrNul(name) || hasLineBreakOrNul(value))
        return makeError(0, "a header name that is empty, or a name or value with CR, LF or NUL",
                         ErrorKind::Malformed);
    // Only Content-Type is replaced in place; any other name given twice is appended twice and
    // both lines are sent.
    if (iequals(name, "Content-Type")) {
        for (auto& h : requestHeaders_)
            if (iequals(h.name, "Content-Type")) {
                h.value = std::string(value);
                return Status::success();
            }
    }
    requestHeaders_.push_back({std::string(name), std::string(value)});
    return Status::success();
}

std::optional<std::string> HttpClient::responseHeader(std::string_view name) const {
    for (const auto& h : responseHeaders_)
        if (iequals(h.name, name))
            return h.value;
    return std::nullopt;
}

std::string HttpClient::buildRequest(std::string_view body) const {
    // Request line and the fixed headers come before the caller's headers; Content-Length is
    // always written, so a request without a body carries "Content-Length: 0".
    std::string r = method_ + " " + target_.requestTarget() + " HTTP/1.1\r\n";
    r += "Host: " + target_.hostHeader() + "\r\n";
    r += "Connection: Close\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    for (const auto& h : requestHeaders_) r += h.name + ": " + h.value + "\r\n";
    // The jar chooses cookies by host, path, scheme and the current time; its text is placed as is
    // just before the blank line that ends the headers.
    r += jar_.CookieLine(target_.host, "/" + target_.path, target_.isHttps(), nowSeconds());
    r += "\r\n";
    r.append(body);
    return r;
}

Result<int> HttpClient::exchange(std::string_view body, bool hasBody) {
    using Clock = std::chrono::steady_clock;
    // Cleared before any check so that an early failure leaves no result of the previous exchange;
    // -1 means no complete response.
    status_ = -1;
    statusLine_.clear();
    responseHeaders_.clear();
    body_.clear();
    complete_ = false;
    if (!target_.isWeb())
        return makeError(0, "not an http or https address", ErrorKind::Malformed);
    const auto deadline = Clock::now() + std::chrono::seconds(exchangeSeconds_);
    net::ConnectOptions opt;
    opt.host = target_.host;
    // Brackets of an IPv6 literal stay in target_.host for the Host header and cookies but are
    // stripped for connecting, e.g. "[::1]" becomes "::1".
    if (opt.host.size() > 2 && opt.host.front() == '[' && opt.host.back() == ']')
        opt.host = opt.host.substr(1, opt.host.size() - 2);
    opt.port = target_.effectivePort();
    opt.tls = target_.isHttps();
    opt.acceptUntrusted = acceptUntrusted_;
    // The connect itself is capped at 120 s, while the whole exchange is bounded by
    // exchangeSeconds_ (300 by default).
    opt.timeoutSeconds = std::min(exchangeSeconds_, 120);
    opt.stop = stop_;
    auto stream = connector_(opt);
    if (!stream)
        return streamFailure(stream.error());
    net::Stream& s = **stream;
    std::string request = buildRequest(hasBody ? body : std::string_view());
    if (Status st = s.sendAll(request, exchangeSeconds_, stop_); !st) {
        s.close();
        return streamFailure(st.error());
    }
    // A HEAD reply ends after its headers even when it announces a Content-Length.
    HttpResponseParser parser(method_ == "HEAD");
    std::string buf(16384, '\0');
    auto lastByte = Clock::now();
    std::optional<Error> failure;
    // Each pass checks the stop flag, then the overall deadline, then the idle time since the last
    // byte. A receive waits at most 500 ms, so these checks run at least twice a second; with 200
    // ms left it waits 200 ms, and with under 1 ms left it waits 1 ms.
    for (;;) {
        if (stop_ && stop_->load()) {
            failure = makeError(0, "stopped", ErrorKind::Stopped);
            break;
        }
        auto now = Clock::now();
        if (now >= deadline) {
            failure = makeError(0, "no complete reply within " + std::to_string(exchangeSeconds_) + " s",
                                ErrorKind::Transport);
            break;
        }
        if (now - lastByte >= std::chrono::seconds(idleSeconds_)) {
            failure =
                makeError(0, "no reply for " + std::to_string(idleSeconds_) + " s", ErrorKind::Transport);
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        int wait = static_cast<int>(std::min<int64_t>(left, 500));
        auto got = s.receiveSome(buf.data(), buf.size(), std::max(wait, 1));
        if (!got) {
            if (isOrderlyClose(got.error()))
                parser.finish();
            else
                failure = streamFailure(got.error());
            break;
        }
        // Nothing arrived within the wait; lastByte is not updated, so the idle check eventually
        // ends the loop.
        if (*got == 0)
            continue;
        lastByte = Clock::now();
        // Done or Failed ends reading; anything the peer sends after a complete response is never
        // read.
        if (parser.feed(std::string_view(buf.data(), *got)) != HttpResponseParser::State::Incomplete)
            break;
    }
    // Headers and Set-Cookie values are taken even from a reply that failed or was cut short, so
    // cookies of a partial reply are still stored.
    s.close();
    statusLine_ = parser.statusLine();
    responseHeaders_ = parser.headers();
    for (const auto& h : responseHeaders_)
        if (iequals(h.name, "Set-Cookie"))
            jar_.Store(h.value, target_.host, target_.isHttps(), nowSeconds());
    if (parser.state() != HttpResponseParser::State::Done) {
        if (parser.state() == HttpResponseParser::State::Failed)
            failure = makeError(0, parser.error(), ErrorKind::Malformed);
        // The status stays visible, but an exchange cut short never counts.
        status_ = -1;
        // The partial body stays readable through body() although the call fails.
        body_ = parser.takeBody();
        // A parser failure replaces a failure recorded in the loop; "no reply" is only the
        // fallback when neither gave a reason.
        if (!failure)
            failure = makeError(0, "no reply", ErrorKind::Transport);
        return std::move(*failure);
    }
    complete_ = true;
    status_ = parser.statusCode();
    body_ = parser.takeBody();
    return status_;
}

Status HttpClient::followRedirect() {
    auto location = responseHeader("Location");
    if (!location || location->empty())
        return makeError(0, "redirect without Location", ErrorKind::Malformed);
    // Control bytes in Location are refused before resolving, so they never reach the next
    // request.
    for (unsigned char c : *location)
        if (c < 0x20 || c == 0x7F)
            return makeError(0, "bad Location", ErrorKind::Malformed);
    // Only POST is changed, and for every 3xx; PUT or HEAD keep their method on the redirected
    // request.
    if (method_ == "POST")
        method_ = "GET";
    std::string next = resolveReference(target_, *location);
    auto parsed = HttpUrl::parse(next);
    if (!parsed || !parsed->isWeb())
        return makeError(0, "redirect to an unusable address", ErrorKind::Malformed);
    target_ = std::move(*parsed);
    currentUrl_ = next;
    std::erase_if(requestHeaders_, [](const HeaderField& h) { return iequals(h.name, "Authorization"); });
    return Status::success();
}

Status HttpClient::Send(std::optional<std::string_view> body) {
    int redirects = 0;
    bool retried401 = false;
    bool retried407 = false;
    bool hasBody = body.has_value();
    // data views the caller's bytes, which must stay alive until Send returns.
    std::string_view data = body.value_or(std::string_view());
    int status = -1;
    for (int exchanges = 0; exchanges < kMaxExchanges; ++exchanges) {
        if (stop_ && stop_->load())
            return makeError(0, "stopped", ErrorKind::Stopped);
        Result<int> exchanged = exchange(data, hasBody);
        if (!exchanged)
            return exchanged.error();
        status = *exchanged;
        // 404 counts as success; the caller tells it apart through statusCode().
        if ((status >= 200 && status <= 299) || status == 404)
            return Status::success();
        if (status == 305) {
            // A server must never be able to switch the client to a proxy.
            return makeError(status, "305 Use Proxy is not followed", ErrorKind::Refused);
        }
        if (status >= 300 && status <= 399) {
            if (redirects >= kMaxRedirects)
                return makeError(status, "too many redirects", ErrorKind::Refused);
            if (Status followed = followRedirect(); !followed)
                return followed;
            // Each new address may earn its own 401 retry; every redirect also drops the body, so
            // later requests carry Content-Length 0.
            retried401 = false;
            ++redirects;
            hasBody = false;
            data = {};
            continue;
        }
        if (status == 401 && !retried401) {
            retried401 = true;
            // The retry resends the same request; only cookies stored from the 401 reply can
            // differ. The redirect count starts again here, and kMaxExchanges (20) still bounds
            // the whole loop.
            redirects = 0;
            continue;
        }
        // Unlike the 401 flag, this one is never reset by a redirect, so a 407 is retried once per
        // Send.
        if (status == 407 && !retried407) {
            retried407 = true;
            continue;
        }
        return makeError(status, "status " + std::to_string(status), ErrorKind::Refused);
    }
    // Reached when 20 exchanges all ended in a redirect or a retry.
    return makeError(status, "too many exchanges", ErrorKind::Refused);
}

}  // namespace viv::http
