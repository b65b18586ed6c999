/*
 * Drives one libcurl easy handle: request() loops over exchanges and follows 301/302/303 itself.
 * perform() configures and runs a single transfer, collecting the body and the Location header
 * through callbacks into objects that live only for that call. The handle persists across calls,
 * so its in-memory cookies carry over, while status_, body_ and redirectTo_ describe only the last
 * exchange.
 */
#include "proto/http/CurlHttpEngine.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/Strings.h"
#include "proto/http/HttpClient.h"
#include "proto/http/HttpUrl.h"

namespace viv::http {

namespace {

void globalInit() {
    static std::once_flag once;
    // curl_global_init must come before any easy handle and run once per process; call_once guards
    // it against concurrent constructors.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::string* out;
    bool overflow = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    // Returning fewer bytes than given makes libcurl abort with a write error. The flag lets that
    // failure be reported as Malformed rather than Transport.
    if (sink->out->size() + n > CurlHttpEngine::kMaxBody) {
        sink->overflow = true;
        return 0;
    }
    sink->out->append(data, n);
    return n;
}

struct Headers {
    std::string location;
};

size_t readHeader(char* data, size_t size, size_t count, void* user) {
    auto* h = static_cast<Headers*>(user);
    std::string_view line(data, size * count);
    // A new response (after an interim one) starts over.
    if (line.starts_with("HTTP/"))
        h->location.clear();
    if (istartsWith(line, "Location:")) {
        // 9 is the length of "Location:"; the name compares without case, and the last Location of
        // the final response wins.
        std::string_view v = line.substr(9);
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
        h->location = std::string(trimView(v));
    }
    return size * count;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* stop = static_cast<const std::atomic<bool>*>(user);
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which curlFailureKind
    // maps to Stopped; with no flag set, a transfer is never stopped this way.
    return stop && stop->load() ? 1 : 0;
}

// A body past the size cap is the site's fault, a transfer the progress
// callback ended is a stop; anything else went wrong on the way.
ErrorKind curlFailureKind(CURLcode rc, bool overflow) {
    if (overflow)
        return ErrorKind::Malformed;
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        return ErrorKind::Stopped;
    if (rc == CURLE_WEIRD_SERVER_REPLY || rc == CURLE_BAD_CONTENT_ENCODING)
        return ErrorKind::Malformed;
    return ErrorKind::Transport;
}

// The header text of a rule: lines separated by CR/LF, blank ones skipped.
void appendLines(curl_slist*& list, std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(trimView(text.substr(pos, end - pos)));
        // A line holding a NUL is dropped, since c_str() would cut it short.
        if (!line.empty() && line.find('\0') == std::string::npos)
            list = curl_slist_append(list, line.c_str());
        pos = end + 1;
    }
}

}  // namespace

struct CurlHttpEngine::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

CurlHttpEngine::CurlHttpEngine() : h_(std::make_unique<Handle>()) {
    globalInit();
    h_->curl = curl_easy_init();
    // If curl_easy_init fails the pointer stays null, and every perform() returns the "no HTTP
    // engine" error.
    if (h_->curl)
        curl_easy_setopt(h_->curl, CURLOPT_COOKIEFILE, "");  // cookie engine on, in memory
}

CurlHttpEngine::~CurlHttpEngine() = default;

void CurlHttpEngine::setTimeouts(int connectSeconds, int idleSeconds, int exchangeSeconds) {
    connectSeconds_ = connectSeconds;
    idleSeconds_ = idleSeconds;
    exchangeSeconds_ = exchangeSeconds;
}

void CurlHttpEngine::clearCookies() {
    if (h_->curl)
        curl_easy_setopt(h_->curl, CURLOPT_COOKIELIST, "ALL");
}

Status CurlHttpEngine::perform(std::string_view method, std::string_view url, std::string_view body,
                               std::string_view extra) {
    // Cleared first so that a failed exchange leaves no status or body from the one before.
    status_ = -1;
    body_.clear();
    CURL* c = h_->curl;
    if (!c)
        return makeError(0, "no HTTP engine", ErrorKind::Transport);
    auto parsed = HttpUrl::parse(url);
    if (!parsed || !parsed->isWeb())
        return makeError(0, "bad address", ErrorKind::Malformed);
    // Set before the transfer, so they name the last address tried even when it failed.
    finalHost_ = parsed->host;
    finalUrl_ = std::string(url);
    std::string wire = parsed->origin() + parsed->requestTarget();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, (std::string("User-Agent: ") + kUserAgent).c_str());
    headers = curl_slist_append(headers, "Accept: text/*");
    bool post = method == "POST";
    if (post)
        headers = curl_slist_append(headers, (std::string("Content-Type: ") + kFormContentType).c_str());
    appendLines(headers, extra);
    // An empty Expect: header stops libcurl from adding Expect: 100-continue before a POST body.
    headers = curl_slist_append(headers, "Expect:");

    Sink sink{&body_};
    Headers seen;
    curl_easy_setopt(c, CURLOPT_URL, wire.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &seen);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop_));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectSeconds_));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(exchangeSeconds_));
    // Less than 1 byte per second for idleSeconds_ aborts the transfer; this is how silence times
    // out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(idleSeconds_));
    // Rejects a response whose declared length exceeds kMaxBody before the body arrives; writeBody
    // caps bodies that declare no length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBody));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A null value turns content decoding off, so no Accept-Encoding is sent and the body arrives
    // as served.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, acceptUntrusted_ ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, acceptUntrusted_ ? 0L : 2L);
    // The trust store is the system's, or the one SSL_CERT_FILE names (as for
    // the mail protocols, which read it through OpenSSL).
    if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca)
        curl_easy_setopt(c, CURLOPT_CAINFO, ca);
    // POSTFIELDS does not copy the data, so the body is held in a string that lives until
    // curl_easy_perform returns.
    std::string bodyCopy(body);
    if (post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, bodyCopy.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyCopy.size()));
    } else {
        // Setting GET explicitly undoes a POST left on the reused handle by an earlier call.
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(headers);
    // The handle keeps option pointers between calls; clearing them stops it referring to the
    // freed header list or this call's stack objects.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
    if (rc != CURLE_OK)
        return makeError(static_cast<int>(rc), sink.overflow ? "response too large" : curl_easy_strerror(rc),
                         curlFailureKind(rc, sink.overflow));
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    status_ = static_cast<int>(code);
    redirectTo_ = seen.location;
    return Status::success();
}

Status CurlHttpEngine::Get(std::string_view url, std::string_view headerText) {
    return request("GET", url, {}, headerText);
}

Status CurlHttpEngine::Post(std::string_view url, std::string_view body, std::string_view headerText) {
    return request("POST", url, body, headerText);
}

Status CurlHttpEngine::request(std::string_view method, std::string_view url, std::string_view body,
                               std::string_view headerText) {
    std::string current(url);
    std::string m(method);
    std::string extra(trimView(headerText));
    int redirects = 0;
    // Each pass is one exchange; only a 301, 302 or 303 with a usable Location loops again.
    for (int exchanges = 0; exchanges < kMaxExchanges; ++exchanges) {
        if (stop_ && stop_->load())
            return makeError(0, "stopped", ErrorKind::Stopped);
        if (Status done = perform(m, current, body, extra); !done)
            return done;
        if (status_ == 305)
            return makeError(status_, "305 Use Proxy is not followed", ErrorKind::Refused);
        // Any other status, a 307 or 308 included, is returned for the caller to judge.
        if (status_ != 301 && status_ != 302 && status_ != 303)
            return Status::success();
        if (++redirects > kMaxRedirects)
            return makeError(status_, "too many redirects", ErrorKind::Refused);
        for (unsigned char ch : redirectTo_)
            if (ch < 0x20 || ch == 0x7F)
                return makeError(0, "bad Location", ErrorKind::Malformed);
        auto base = HttpUrl::parse(current);
        // A relative Location is resolved against the URL just fetched; if that URL does not
        // parse, next stays empty and fails the check below.
        std::string next = base ? resolveReference(*base, redirectTo_) : std::string();
        auto parsed = HttpUrl::parse(next);
        if (redirectTo_.empty() || !parsed || !parsed->isWeb())
            return makeError(0, "redirect to an unusable address", ErrorKind::Malformed);
        current = next;
        m = "GET";
        // Following as GET drops the body and the caller's extra headers, which only the first
        // request carries.
        body = {};
        extra.clear();
    }
    return makeError(status_, "too many exchanges", ErrorKind::Refused);
}

}  // namespace viv::http
