#include "proto/http/HttpClient.h"

#include <chrono>
#include <ctime>

#include "base/Strings.h"

namespace viv::http {

const char* const kUserAgent =
    "Mozilla/5.0 (X11; U; Linux i686; en-US; rv:1.8.1.16) Gecko/20080702 Firefox/2.0.0.16";
const char* const kFormContentType = "application/x-www-form-urlencoded";

namespace {

bool hasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The stream reports the peer's orderly close as an error; that is the normal
// end of a response sent with "Connection: Close".
bool isOrderlyClose(const Error& e) {
    return e.text.find("closed") != std::string::npos;
}

// A failure of the stream below is a transport failure unless the stream
// said otherwise (a stop, say).
ErrorKind transportKind(const Error& e) {
    return e.kind == ErrorKind::Unknown ? ErrorKind::Transport : e.kind;
}

int64_t nowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

HttpClient::HttpClient(Connector connector) : connector_(std::move(connector)) {}

int HttpClient::Open(std::string_view method, std::string_view url) {
    requestHeaders_.clear();
    responseHeaders_.clear();
    (void)AddHeader("Content-Type", contentType_);
    (void)AddHeader("User-Agent", userAgent_);
    auto parsed = HttpUrl::parse(url);
    if (!parsed) {
        fail("bad address", ErrorKind::Malformed);
        return -1;
    }
    target_ = std::move(*parsed);
    method_ = toUpper(method);
    currentUrl_ = std::string(url);
    return 0;
}

int HttpClient::AddHeader(std::string_view name, std::string_view value) {
    static const char* own[] = {"Content-Length", "Authorization", "Host",
                                "Connection",     "Content-MD5",   "Proxy-Authorization"};
    for (const char* o : own)
        if (iequals(name, o))
            return -1;
    if (name.empty() || hasLineBreakOrNul(name) || hasLineBreakOrNul(value))
        return -1;
    if (iequals(name, "Content-Type")) {
        for (auto& h : requestHeaders_)
            if (iequals(h.name, "Content-Type")) {
                h.value = std::string(value);
                return 0;
            }
    }
    requestHeaders_.push_back({std::string(name), std::string(value)});
    return 0;
}

std::optional<std::string> HttpClient::responseHeader(std::string_view name) const {
    for (const auto& h : responseHeaders_)
        if (iequals(h.name, name))
            return h.value;
    return std::nullopt;
}

std::string HttpClient::buildRequest(std::string_view body) const {
    std::string r = method_ + " " + target_.requestTarget() + " HTTP/1.1\r\n";
    r += "Host: " + target_.hostHeader() + "\r\n";
    r += "Connection: Close\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    for (const auto& h : requestHeaders_) r += h.name + ": " + h.value + "\r\n";
    r += jar_.CookieLine(target_.host, "/" + target_.path, target_.isHttps(), nowSeconds());
    r += "\r\n";
    r.append(body);
    return r;
}

int HttpClient::exchange(std::string_view body, bool hasBody) {
    using Clock = std::chrono::steady_clock;
    status_ = -1;
    statusLine_.clear();
    responseHeaders_.clear();
    body_.clear();
    complete_ = false;
    if (!target_.isWeb()) {
        fail("not an http or https address", ErrorKind::Malformed);
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(exchangeSeconds_);
    net::ConnectOptions opt;
    opt.host = target_.host;
    if (opt.host.size() > 2 && opt.host.front() == '[' && opt.host.back() == ']')
        opt.host = opt.host.substr(1, opt.host.size() - 2);
    opt.port = target_.effectivePort();
    opt.tls = target_.isHttps();
    opt.acceptUntrusted = acceptUntrusted_;
    opt.timeoutSeconds = std::min(exchangeSeconds_, 120);
    opt.stop = stop_;
    auto stream = connector_(opt);
    if (!stream) {
        fail(stream.error().text, transportKind(stream.error()));
        return -1;
    }
    net::Stream& s = **stream;
    std::string request = buildRequest(hasBody ? body : std::string_view());
    if (Status st = s.sendAll(request, exchangeSeconds_, stop_); !st) {
        fail(st.error().text, transportKind(st.error()));
        s.close();
        return -1;
    }
    HttpResponseParser parser(method_ == "HEAD");
    std::string buf(16384, '\0');
    auto lastByte = Clock::now();
    for (;;) {
        if (stop_ && stop_->load()) {
            fail("stopped", ErrorKind::Stopped);
            break;
        }
        auto now = Clock::now();
        if (now >= deadline) {
            fail("no complete reply within " + std::to_string(exchangeSeconds_) + " s", ErrorKind::Transport);
            break;
        }
        if (now - lastByte >= std::chrono::seconds(idleSeconds_)) {
            fail("no reply for " + std::to_string(idleSeconds_) + " s", ErrorKind::Transport);
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        int wait = static_cast<int>(std::min<int64_t>(left, 500));
        auto got = s.receiveSome(buf.data(), buf.size(), std::max(wait, 1));
        if (!got) {
            if (isOrderlyClose(got.error()))
                parser.finish();
            else
                fail(got.error().text, transportKind(got.error()));
            break;
        }
        if (*got == 0)
            continue;
        lastByte = Clock::now();
        if (parser.feed(std::string_view(buf.data(), *got)) != HttpResponseParser::State::Incomplete)
            break;
    }
    s.close();
    statusLine_ = parser.statusLine();
    responseHeaders_ = parser.headers();
    for (const auto& h : responseHeaders_)
        if (iequals(h.name, "Set-Cookie"))
            jar_.Store(h.value, target_.host, target_.isHttps(), nowSeconds());
    if (parser.state() != HttpResponseParser::State::Done) {
        if (parser.state() == HttpResponseParser::State::Failed)
            fail(parser.error(), ErrorKind::Malformed);
        // The status stays visible, but an exchange cut short never counts.
        status_ = -1;
        body_ = parser.takeBody();
        return -1;
    }
    complete_ = true;
    status_ = parser.statusCode();
    body_ = parser.takeBody();
    return status_;
}

bool HttpClient::followRedirect() {
    auto location = responseHeader("Location");
    if (!location || location->empty()) {
        fail("redirect without Location", ErrorKind::Malformed);
        return false;
    }
    for (unsigned char c : *location)
        if (c < 0x20 || c == 0x7F) {
            fail("bad Location", ErrorKind::Malformed);
            return false;
        }
    if (method_ == "POST")
        method_ = "GET";
    std::string next = resolveReference(target_, *location);
    auto parsed = HttpUrl::parse(next);
    if (!parsed || !parsed->isWeb()) {
        fail("redirect to an unusable address", ErrorKind::Malformed);
        return false;
    }
    target_ = std::move(*parsed);
    currentUrl_ = next;
    std::erase_if(requestHeaders_, [](const HeaderField& h) { return iequals(h.name, "Authorization"); });
    return true;
}

int HttpClient::Send(std::optional<std::string_view> body) {
    int redirects = 0;
    bool retried401 = false;
    bool retried407 = false;
    bool hasBody = body.has_value();
    std::string_view data = body.value_or(std::string_view());
    lastError_.clear();
    lastErrorKind_ = ErrorKind::Unknown;
    for (int exchanges = 0; exchanges < kMaxExchanges; ++exchanges) {
        if (stop_ && stop_->load()) {
            fail("stopped", ErrorKind::Stopped);
            return -1;
        }
        int status = exchange(data, hasBody);
        if ((status >= 200 && status <= 299) || status == 404)
            return 0;
        if (status == 305) {
            // A server must never be able to switch the client to a proxy.
            fail("305 Use Proxy is not followed", ErrorKind::Refused);
            return -1;
        }
        if (status >= 300 && status <= 399) {
            if (redirects >= kMaxRedirects) {
                fail("too many redirects", ErrorKind::Refused);
                return -1;
            }
            if (!followRedirect())
                return -1;
            retried401 = false;
            ++redirects;
            hasBody = false;
            data = {};
            continue;
        }
        if (status == 401 && !retried401) {
            retried401 = true;
            redirects = 0;
            continue;
        }
        if (status == 407 && !retried407) {
            retried407 = true;
            continue;
        }
        if (lastError_.empty())
            fail(status < 0 ? "no reply" : "status " + std::to_string(status),
                 status < 0 ? ErrorKind::Transport : ErrorKind::Refused);
        return -1;
    }
    fail("too many exchanges", ErrorKind::Refused);
    return -1;
}

}  // namespace viv::http
