#pragma once
// The bytes a line-protocol reader holds. Parsed bytes are dropped at once,
// so what a reply costs in memory is what the caller keeps of it, never the
// raw text of the whole reply; bytes after a reply stay for the next one (so
// pipelined replies are never lost). The first 64 KiB of the reply are kept
// aside for the "last response" a failure reports.
#include <cstddef>
#include <string>
#include <string_view>

namespace viv::net {

class ReplyBuffer {
  public:
    void append(std::string_view bytes) { buf_.append(bytes); }
    // Starts counting a new reply.
    void beginReply() {
        taken_ = 0;
        head_.clear();
    }
    // Unparsed bytes.
    std::string_view rest() const { return std::string_view(buf_).substr(start_); }
    bool empty() const { return start_ == buf_.size(); }
    // Offset of the next line end ('\n') in rest() at or after `from`, or npos.
    size_t findLineEnd(size_t from) const;
    // Marks the first n bytes of rest() as parsed.
    void take(size_t n);
    // Bytes of the current reply received so far (parsed or waiting).
    size_t replyBytes() const { return taken_ + (buf_.size() - start_); }
    // The text of the reply given up (its first 64 KiB), dropping every byte
    // held: the connection is no longer in step.
    std::string abandon();
    void clear();

  private:
    std::string buf_;
    size_t start_ = 0;  // bytes of buf_ before start_ are consumed
    size_t taken_ = 0;  // bytes of the current reply already parsed
    std::string head_;  // the first bytes of the current reply
};

// A line's text without its CR LF (or LF); `nl` is the offset of its '\n'.
std::string_view lineBefore(std::string_view text, size_t nl);

}  // namespace viv::net
