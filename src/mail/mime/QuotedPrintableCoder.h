#pragma once
// "quoted-printable" content (body mode): lines of at most 76 characters with
// soft breaks placed after white space where possible.
#include "mail/mime/TransferCoder.h"

namespace viv::mime {

class QuotedPrintableCoder : public TransferCoder {
  public:
    void encode(std::string_view in, std::string& out) const override;
    // "=XX" (either case) gives the byte, "=" CR LF and "=" LF vanish, "=" before
    // anything else is dropped and that character kept; never reads past the end.
    void decode(std::string_view in, std::string& out) const override;
    static std::unique_ptr<TransferCoder> create() { return std::make_unique<QuotedPrintableCoder>(); }
};

}  // namespace viv::mime
