#pragma once
// One-shot page requests for the service features (update check, archive
// download): each request starts with an empty cookie jar; the body can then
// be read line by line or saved to a file.
#include <optional>
#include <string>
#include <string_view>

#include "proto/http/HttpClient.h"

namespace viv::http {

class PageFetcher {
  public:
    explicit PageFetcher(HttpClient::Connector connector);

    // GET / POST (form body): the Status of HttpClient::Open, when the
    // address cannot be used, or else of HttpClient::Send (success for a
    // final 2xx or 404).
    Status Get(std::string_view url);
    Status Post(std::string_view url, std::string_view body);

    // The next line of the body without its "\n" (a "\r" before it is kept);
    // the last line is what remains without a "\n"; nullopt at the end.
    std::optional<std::string> ReadLine();
    // Writes the body to path (created or truncated, mode 0600, written whole
    // or not at all). False when the file cannot be written.
    bool SaveBody(const std::string& path) const;

    HttpClient& client() { return client_; }

  private:
    Status request(std::string_view method, std::string_view url, std::optional<std::string_view> body);

    HttpClient client_;
    size_t readPos_ = 0;
};

}  // namespace viv::http
