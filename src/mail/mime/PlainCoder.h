#pragma once
// Content copied unchanged both ways (binary and unknown encodings).
#include "mail/mime/TransferCoder.h"

namespace viv::mime {

class PlainCoder : public TransferCoder {
  public:
    void encode(std::string_view in, std::string& out) const override { out.append(in); }
    void decode(std::string_view in, std::string& out) const override { out.append(in); }
    static std::unique_ptr<TransferCoder> create() { return std::make_unique<PlainCoder>(); }
};

}  // namespace viv::mime
