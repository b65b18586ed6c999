#pragma once
// A Content-Transfer-Encoding: turns content bytes into their wire form and back.
#include <memory>
#include <string>
#include <string_view>

namespace viv::mime {

class TransferCoder {
  public:
    virtual ~TransferCoder() = default;
    // Appends the encoded form of `in` to `out`.
    virtual void encode(std::string_view in, std::string& out) const = 0;
    // Appends the decoded form of `in` to `out`. Never fails: malformed input
    // only yields fewer or literal bytes.
    virtual void decode(std::string_view in, std::string& out) const = 0;
};

using TransferCoderFactory = std::unique_ptr<TransferCoder> (*)();

}  // namespace viv::mime
