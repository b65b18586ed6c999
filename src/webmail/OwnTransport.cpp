// The webmail transport over the program's own HTTP client.
#include <cstring>

#include "proto/http/HttpClient.h"
#include "webmail/WebTransport.h"

namespace viv::webmail {

namespace {

// Cuts s at its first NUL byte, so pageText keeps the interface's rule that a NUL ends the text; a
// body with no NUL is returned whole.
std::string untilNul(const std::string& s) {
    size_t nul = s.find('\0');
    return nul == std::string::npos ? s : s.substr(0, nul);
}

class OwnTransport : public WebTransport {
  public:
    explicit OwnTransport(http::HttpClient& c) : c_(c) {}
    // The header argument is ignored on this transport. The body is cleared first so that a failed
    // request cannot leave the previous page readable through pageText.
    Status get(const std::string& url, const std::string&) override {
        c_.clearBody();
        return request("GET", url, std::nullopt);
    }
    Status post(const std::string& url, const std::string& body, const std::string&) override {
        c_.clearBody();
        return request("POST", url, body);
    }
    std::string pageText() const override { return untilNul(c_.body()); }
    void clearBody() override { c_.clearBody(); }
    std::string finalHost() const override { return c_.target().host; }
    std::string finalUrl() const override { return c_.currentUrl(); }
    int status() const override { return c_.statusCode(); }
    bool deliveredWhole() const override {
        // Needs both a complete body and a 2xx status, so a 404 response is not delivered whole.
        return c_.bodyComplete() && c_.statusCode() >= 200 && c_.statusCode() <= 299;
    }
    void clearCookies() override { c_.cookies().Clear(); }
    void setStopFlag(const std::atomic<bool>* stop) override { c_.setStopFlag(stop); }

  private:
    // Send runs only after Open succeeds, and an Open failure is returned unchanged. GET passes no
    // body (nullopt); POST passes the given body.
    Status request(std::string_view method, const std::string& url, std::optional<std::string_view> body) {
        if (Status opened = c_.Open(method, url); !opened)
            return opened;
        return c_.Send(body);
    }

    http::HttpClient& c_;
};

}  // namespace

std::unique_ptr<WebTransport> makeOwnTransport(http::HttpClient& client) {
    return std::make_unique<OwnTransport>(client);
}

}  // namespace viv::webmail
