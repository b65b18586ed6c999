#pragma once
// Where an entity's wire form goes: a string in memory, or a file written
// through a bounded buffer so that a message with a large attachment never
// has to be held whole.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace viv::mime {

class MimeOutput {
  public:
    virtual ~MimeOutput() = default;
    // Adds bytes at the end.
    virtual Status append(std::string_view bytes) = 0;
    // True when the bytes so far end with CR LF.
    virtual bool endsWithLineEnd() const = 0;
    // Takes back the CR LF that ends the bytes so far (only after
    // endsWithLineEnd said there is one).
    virtual void dropLineEnd() = 0;
};

class StringOutput : public MimeOutput {
  public:
    explicit StringOutput(std::string& out) : out_(out) {}
    Status append(std::string_view bytes) override;
    bool endsWithLineEnd() const override;
    void dropLineEnd() override;

  private:
    std::string& out_;
};

// Writes to an open file descriptor (not owned). Bytes are held until about
// `bufferSize` have gathered; the last two always stay held so that a line
// end can still be taken back. Call finish() to write the rest.
class FileOutput : public MimeOutput {
  public:
    static constexpr size_t kDefaultBuffer = size_t{1} << 20;

    explicit FileOutput(int fd, size_t bufferSize = kDefaultBuffer);
    Status append(std::string_view bytes) override;
    bool endsWithLineEnd() const override;
    void dropLineEnd() override;
    // Writes what is held. The first write error is kept and returned by
    // every later call.
    Status finish();

  private:
    Status writeOut(size_t count);

    int fd_;
    size_t bufferSize_;
    std::string held_;
    Status error_ = Status::success();
};

}  // namespace viv::mime
