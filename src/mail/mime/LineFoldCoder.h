#pragma once
// "7bit"/"8bit" content: copied, with lines longer than 75 columns broken
// before their last white space (decoding is a plain copy).
#include "mail/mime/TransferCoder.h"

namespace viv::mime {

class LineFoldCoder : public TransferCoder {
  public:
    void encode(std::string_view in, std::string& out) const override;
    void decode(std::string_view in, std::string& out) const override { out.append(in); }
    static std::unique_ptr<TransferCoder> create() { return std::make_unique<LineFoldCoder>(); }
};

}  // namespace viv::mime
