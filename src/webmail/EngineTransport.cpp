// The webmail transport over the platform's HTTP engine.
#include "proto/http/CurlHttpEngine.h"
#include "proto/http/HttpUrl.h"
#include "webmail/WebTransport.h"

namespace viv::webmail {

namespace {

// Adapts CurlHttpEngine to WebTransport. Each call forwards to the engine, and the engine keeps
// the body, status, final address and cookies between calls.
class EngineTransport : public WebTransport {
  public:
    explicit EngineTransport(bool acceptUntrusted) { e_.setAcceptUntrusted(acceptUntrusted); }
    Status get(const std::string& url, const std::string& header) override {
        url_ = url;
        return e_.Get(url, header);
    }
    Status post(const std::string& url, const std::string& body, const std::string& header) override {
        url_ = url;
        return e_.Post(url, body, header);
    }
    std::string pageText() const override {
        const std::string& b = e_.body();
        // The page text ends at the first NUL byte, so text helpers that work on C-style strings
        // see the same text.
        size_t nul = b.find('\0');
        return nul == std::string::npos ? b : b.substr(0, nul);
    }
    void clearBody() override { e_.clearBody(); }
    std::string finalHost() const override { return e_.finalHost(); }
    std::string finalUrl() const override { return e_.finalUrl(); }
    int status() const override { return e_.statusCode(); }
    // Only a 2xx status counts as a whole delivery. Redirect and error statuses count as not
    // delivered.
    bool deliveredWhole() const override { return e_.statusCode() >= 200 && e_.statusCode() <= 299; }
    void clearCookies() override { e_.clearCookies(); }
    void setStopFlag(const std::atomic<bool>* stop) override { e_.setStopFlag(stop); }

  private:
    http::CurlHttpEngine e_;
    std::string url_;
};

}  // namespace

std::unique_ptr<WebTransport> makeEngineTransport(bool acceptUntrusted) {
    return std::make_unique<EngineTransport>(acceptUntrusted);
}

}  // namespace viv::webmail
