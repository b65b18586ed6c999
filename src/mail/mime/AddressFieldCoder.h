#pragma once
// From, To, Cc and the other address fields: split at blanks and specials, folded after "," and ":".
#include "mail/mime/FieldCoder.h"

namespace viv::mime {

class AddressFieldCoder : public FieldCoder {
  public:
    static std::unique_ptr<FieldCoder> create() { return std::make_unique<AddressFieldCoder>(); }

  protected:
    bool isDelimiter(char c) const override { return c == ',' || c == ':'; }
    bool splitsAtSpecials() const override { return true; }
};

}  // namespace viv::mime
