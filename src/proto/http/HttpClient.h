#pragma once
// An HTTP/1.1 client of our own over net::Stream: one request per connection
// ("Connection: Close"), the whole response in memory, redirects followed by
// the client, one retry of a 401 or 407, and a cookie jar that carries the
// cookies from one request to the next. Every https address goes over TLS,
// whatever its port.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "net/Stream.h"
#include "proto/http/CookieJar.h"
#include "proto/http/HttpResponseParser.h"
#include "proto/http/HttpUrl.h"

namespace viv::http {

// The user agent and content type that every request of the programs carries.
extern const char* const kUserAgent;
extern const char* const kFormContentType;

class HttpClient {
  public:
    using Connector = net::Connector;

    static constexpr int kMaxRedirects = 10;
    static constexpr int kMaxExchanges = 20;

    // connector opens the connection of each exchange (net::connectStream in
    // the programs, a loopback or scripted stream in tests).
    explicit HttpClient(Connector connector);

    // Starts a request: empties the request and response headers, adds
    // "Content-Type" and "User-Agent", parses url. Success, or an error
    // (Malformed, code 0, "bad address") when url cannot be parsed; nothing
    // is sent either way.
    Status Open(std::string_view method, std::string_view url);
    // Adds a request header. Success, or an error (Malformed, code 0) for the
    // headers the client writes itself (Content-Length, Authorization, Host,
    // Connection, Content-MD5, Proxy-Authorization) and for names or values
    // holding CR, LF or NUL. "Content-Type" replaces the earlier one.
    Status AddHeader(std::string_view name, std::string_view value);
    // Performs the request with redirects and retries. Success when the final
    // status is 2xx or 404; otherwise an error with a text in plain words:
    //   Refused    a status the client gives up on: a 305, an eleventh
    //              redirect, a twentieth exchange, a second 401/407, other
    //              4xx and 5xx (code: the last HTTP status);
    //   Malformed  a reply that does not parse or breaks its framing, a body
    //              over the cap, a redirect without a usable Location (code 0);
    //   Transport  no connection, a failed read or write (the stream's code),
    //              no reply, silence or the deadline (code 0);
    //   Stopped    the stop flag.
    Status Send(std::optional<std::string_view> body);

    // Results of the last exchange (also after a failed Send).
    int statusCode() const { return status_; }
    const std::string& statusLine() const { return statusLine_; }
    const std::string& body() const { return body_; }
    void clearBody() { body_.clear(); }
    const std::vector<HeaderField>& responseHeaders() const { return responseHeaders_; }
    std::optional<std::string> responseHeader(std::string_view name) const;
    // The address the last exchange went to (after redirects).
    const HttpUrl& target() const { return target_; }
    const std::string& currentUrl() const { return currentUrl_; }
    // True when the last exchange delivered its whole body (framing honoured).
    bool bodyComplete() const { return complete_; }

    CookieJar& cookies() { return jar_; }
    void setContentType(std::string v) { contentType_ = std::move(v); }
    void setUserAgent(std::string v) { userAgent_ = std::move(v); }
    // Stop flag checked at every exchange and while waiting (may be null).
    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    // Bounds of one exchange: silence allowed between bytes and the whole.
    void setTimeouts(int idleSeconds, int exchangeSeconds) {
        idleSeconds_ = idleSeconds;
        exchangeSeconds_ = exchangeSeconds;
    }
    void setAcceptUntrusted(bool v) { acceptUntrusted_ = v; }

  private:
    // One request and its response: the status of a complete response, or
    // why there is none.
    Result<int> exchange(std::string_view body, bool hasBody);
    Status followRedirect();
    std::string buildRequest(std::string_view body) const;

    Connector connector_;
    CookieJar jar_;
    std::string method_;
    std::string currentUrl_;
    HttpUrl target_;
    std::vector<HeaderField> requestHeaders_;
    std::string contentType_ = kFormContentType;
    std::string userAgent_ = kUserAgent;
    const std::atomic<bool>* stop_ = nullptr;
    int idleSeconds_ = 30;
    int exchangeSeconds_ = 300;
    bool acceptUntrusted_ = false;

    int status_ = -1;
    std::string statusLine_;
    std::vector<HeaderField> responseHeaders_;
    std::string body_;
    bool complete_ = false;
};

}  // namespace viv::http
