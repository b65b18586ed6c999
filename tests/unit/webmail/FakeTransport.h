#pragma once
// A scripted site for session tests: answers by exact address and records
// every request.
#include <map>
#include <string>
#include <vector>

#include "proto/http/HttpUrl.h"
#include "webmail/WebTransport.h"

namespace viv::webmail::testing {

struct FakePage {
    FakePage() = default;
    FakePage(std::string b, int s = 200, std::string f = {})
        : body(std::move(b)), status(s), finalUrl(std::move(f)) {}
    std::string body;
    int status = 200;
    std::string finalUrl;  // after redirects; the request address when empty
};

struct FakeSite {
    std::map<std::string, FakePage> pages;
    std::vector<std::string> requests;  // "GET url" or "POST url body"
    int cookieClears = 0;
};

class FakeTransport : public WebTransport {
  public:
    explicit FakeTransport(FakeSite& site) : site_(site) {}
    Status get(const std::string& url, const std::string&) override { return answer("GET " + url, url); }
    Status post(const std::string& url, const std::string& body, const std::string&) override {
        return answer("POST " + url + " " + body, url);
    }
    std::string pageText() const override { return body_; }
    void clearBody() override { body_.clear(); }
    std::string finalHost() const override {
        auto u = http::HttpUrl::parse(final_);
        return u ? u->host : "";
    }
    std::string finalUrl() const override { return final_; }
    int status() const override { return status_; }
    bool deliveredWhole() const override { return status_ >= 200 && status_ <= 299; }
    void clearCookies() override { ++site_.cookieClears; }
    void setStopFlag(const std::atomic<bool>*) override {}

  private:
    // Fails the way the own client does: an address the site lacks is one
    // nobody answers, a status other than 2xx or 404 is refused.
    Status answer(const std::string& record, const std::string& url) {
        site_.requests.push_back(record);
        body_.clear();
        auto it = site_.pages.find(url);
        if (it == site_.pages.end()) {
            status_ = -1;
            return makeError(0, "no page at " + url, ErrorKind::Transport);
        }
        status_ = it->second.status;
        body_ = it->second.body;
        final_ = it->second.finalUrl.empty() ? url : it->second.finalUrl;
        if ((status_ >= 200 && status_ <= 299) || status_ == 404)
            return Status::success();
        return makeError(status_, "status " + std::to_string(status_), ErrorKind::Refused);
    }
    FakeSite& site_;
    std::string body_, final_;
    int status_ = -1;
};

}  // namespace viv::webmail::testing
