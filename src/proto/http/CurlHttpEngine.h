#pragma once
// The platform's HTTP engine (libcurl) driven the way the webmail engine
// expects of it: its own redirect following is off and 301/302/303 are
// followed here as GETs; the fixed GET and POST header texts plus the rule's
// header text; cookies kept by the engine for the life of the object (one per
// webmail session); proxies from the environment. Any engine error fails the
// request; any complete HTTP response succeeds (the caller looks at the status).
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace viv::http {

class CurlHttpEngine {
  public:
    static constexpr int kMaxRedirects = 10;
    static constexpr int kMaxExchanges = 20;
    static constexpr size_t kMaxBody = 64u << 20;

    CurlHttpEngine();
    ~CurlHttpEngine();
    CurlHttpEngine(const CurlHttpEngine&) = delete;
    CurlHttpEngine& operator=(const CurlHttpEngine&) = delete;

    // headerText: extra request header lines ("Name: value", CRLF between
    // several); trimmed; sent on the first request only, not on redirects.
    // Success when the last exchange brought a complete response that is
    // neither a 305 nor a 301/302/303 to follow, whatever its status (a 307,
    // a 4xx and a 5xx included; statusCode() and body() hold it). Otherwise
    // an error with a text in plain words and the kinds of HttpClient::Send:
    //   Refused    a 305, an eleventh redirect, a twentieth exchange
    //              (code: the HTTP status it gave up on);
    //   Malformed  an address that is not http or https, a redirect without a
    //              usable Location (code 0); a body that grew past kMaxBody
    //              while arriving, a reply the engine calls weird or badly
    //              encoded (code: the engine's code);
    //   Transport  no engine (code 0); every other engine failure: no
    //              connection, TLS, a failed read or write, a broken chunked
    //              framing, a declared length over kMaxBody, silence or the
    //              deadline (code: the engine's code);
    //   Stopped    the stop flag (code 0 before an exchange, the engine's
    //              code during one).
    // The engine's codes are libcurl's CURLcode values.
    Status Get(std::string_view url, std::string_view headerText);
    Status Post(std::string_view url, std::string_view body, std::string_view headerText);

    int statusCode() const { return status_; }
    const std::string& body() const { return body_; }
    void clearBody() { body_.clear(); }
    // Host of the last request made (after redirects).
    const std::string& finalHost() const { return finalHost_; }
    const std::string& finalUrl() const { return finalUrl_; }

    void clearCookies();
    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    void setTimeouts(int connectSeconds, int idleSeconds, int exchangeSeconds);
    void setAcceptUntrusted(bool v) { acceptUntrusted_ = v; }

  private:
    struct Handle;
    // One exchange without following anything: success when a complete
    // response arrived (status_ and redirectTo_ hold it).
    Status perform(std::string_view method, std::string_view url, std::string_view body,
                   std::string_view extra);
    Status request(std::string_view method, std::string_view url, std::string_view body,
                   std::string_view headerText);

    std::unique_ptr<Handle> h_;
    const std::atomic<bool>* stop_ = nullptr;
    int connectSeconds_ = 120;
    int idleSeconds_ = 120;
    int exchangeSeconds_ = 300;
    bool acceptUntrusted_ = false;
    int status_ = -1;
    std::string body_;
    std::string finalHost_;
    std::string finalUrl_;
    std::string redirectTo_;
};

}  // namespace viv::http
