#pragma once
// "base64" content: lines of 76 characters each ended by CR LF. Decoding skips
// everything outside the alphabet and stops at the padding.
#include "mail/mime/TransferCoder.h"

namespace viv::mime {

class Base64Coder : public TransferCoder {
  public:
    void encode(std::string_view in, std::string& out) const override;
    void decode(std::string_view in, std::string& out) const override;
    static std::unique_ptr<TransferCoder> create() { return std::make_unique<Base64Coder>(); }

    // Size of the encoded form of n bytes, or 0 when it would not fit in size_t.
    static size_t encodedSize(size_t n);
};

}  // namespace viv::mime
