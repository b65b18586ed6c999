#pragma once
// How a webmail session reaches the site: the program's own HTTP client
// (shared by every session, so cookies carry over) or the platform's HTTP
// engine (one per session).
#include <atomic>
#include <memory>
#include <string>

#include "base/Result.h"

namespace viv::http {
class HttpClient;
}

namespace viv::webmail {

class WebTransport {
  public:
    virtual ~WebTransport() = default;
    // Success when the request succeeded by the transport's rules (own
    // client: final status 2xx or 404; platform engine: any complete
    // response). Otherwise the error of the underlying client, whose kind
    // says why: Refused (a status the client gives up on; code: that HTTP
    // status), Malformed, Transport or Stopped. The text is the client's, in
    // plain words; other codes are the client's own (see HttpClient::Send
    // and CurlHttpEngine::Get).
    virtual Status get(const std::string& url, const std::string& header) = 0;
    virtual Status post(const std::string& url, const std::string& body, const std::string& header) = 0;
    // Body of the last response; a NUL byte ends the text.
    virtual std::string pageText() const = 0;
    virtual void clearBody() = 0;
    // Host and address the last request ended on (after redirects).
    virtual std::string finalHost() const = 0;
    virtual std::string finalUrl() const = 0;
    virtual int status() const = 0;
    // True when the last response came whole with a 2xx status.
    virtual bool deliveredWhole() const = 0;
    virtual void clearCookies() = 0;
    virtual void setStopFlag(const std::atomic<bool>* stop) = 0;
};

// Over the given client (the program passes SharedHttpClient()). The step's
// header text is not sent on this transport.
std::unique_ptr<WebTransport> makeOwnTransport(http::HttpClient& client);
// Over a new platform HTTP engine; the step's header text is sent.
std::unique_ptr<WebTransport> makeEngineTransport(bool acceptUntrusted = false);

}  // namespace viv::webmail
