#pragma once
// Reads one HTTP/1.x response from bytes as they arrive, without a socket:
// feed() each piece, then finish() when the peer has closed. Interim "100
// Continue" responses are skipped. The body is framed by the response: chunked
// coding only when "Transfer-Encoding: chunked" says so, else Content-Length,
// else up to the close. Every size is bounded.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace viv::http {

struct HeaderField {
    std::string name;
    std::string value;
};

class HttpResponseParser {
  public:
    static constexpr size_t kMaxBody = 64u << 20;
    static constexpr size_t kMaxHeaderBytes = 256u << 10;
    static constexpr int kMaxInterim = 16;

    enum class State { Incomplete, Done, Failed };

    // A response to a request whose method has no body in the reply (HEAD)
    // ends after its headers.
    explicit HttpResponseParser(bool headRequest = false) : head_(headRequest) {}

    // Takes the next bytes; returns Done once the whole response is there
    // (later bytes are ignored), Failed on a malformed or oversized response.
    State feed(std::string_view bytes);
    // The peer closed the stream: a body that runs to the close ends here;
    // anything cut short (headers without their blank line count as complete,
    // with an empty body) fails.
    State finish();

    State state() const { return state_; }
    const std::string& error() const { return error_; }

    int statusCode() const { return status_; }
    const std::string& statusLine() const { return statusLine_; }
    const std::vector<HeaderField>& headers() const { return headers_; }
    // The first header of that name (ASCII case ignored), or nullptr.
    const std::string* header(std::string_view name) const;
    const std::string& body() const { return body_; }
    std::string takeBody() { return std::move(body_); }

  private:
    enum class Phase { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Finished };

    State fail(std::string text);
    State consume();
    bool takeLine(std::string& line);
    size_t unread() const { return buf_.size() - pos_; }
    State headersDone();
    State parseStatusLine(const std::string& line);
    void resetResponse();

    bool head_;
    State state_ = State::Incomplete;
    Phase phase_ = Phase::StatusLine;
    std::string error_;
    std::string buf_;  // bytes received and not yet dropped
    size_t pos_ = 0;   // first byte of buf_ not yet consumed
    size_t headerBytes_ = 0;
    int interim_ = 0;

    int status_ = -1;
    std::string statusLine_;
    std::vector<HeaderField> headers_;
    std::string body_;

    bool chunked_ = false;
    bool haveLength_ = false;
    uint64_t remaining_ = 0;  // of Content-Length or of the current chunk
};

}  // namespace viv::http
