/*
 * Each Get or Post empties the client's cookie jar and stored body and rewinds the read position
 * before opening and sending. ReadLine and SaveBody therefore only ever see the latest response,
 * and no cookie carries over from one request to the next.
 */
#include "proto/http/PageFetcher.h"

#include "platform/Files.h"

namespace viv::http {

PageFetcher::PageFetcher(HttpClient::Connector connector) : client_(std::move(connector)) {}

Status PageFetcher::request(std::string_view method, std::string_view url,
                            std::optional<std::string_view> body) {
    client_.cookies().Clear();
    client_.clearBody();
    // Rewinding keeps ReadLine from starting part-way into the new body, which may be shorter than
    // the last one.
    readPos_ = 0;
    if (Status opened = client_.Open(method, url); !opened)
        return opened;
    return client_.Send(body);
}

Status PageFetcher::Get(std::string_view url) {
    return request("GET", url, std::nullopt);
}

Status PageFetcher::Post(std::string_view url, std::string_view body) {
    return request("POST", url, body);
}

std::optional<std::string> PageFetcher::ReadLine() {
    const std::string& b = client_.body();
    if (readPos_ >= b.size())
        return std::nullopt;
    size_t lf = b.find('\n', readPos_);
    size_t end = lf == std::string::npos ? b.size() : lf;
    std::string line = b.substr(readPos_, end - readPos_);
    // After a last line without "\n" the position lands on the size, so the next call returns
    // nullopt. A body ending in "\n" gives no trailing empty line: "a\nb" yields "a", "b",
    // nullopt, and "a\n" yields "a", nullopt.
    readPos_ = lf == std::string::npos ? b.size() : lf + 1;
    return line;
}

bool PageFetcher::SaveBody(const std::string& path) const {
    return writeFileAtomically(path, client_.body(), 0600).ok();
}

}  // namespace viv::http
