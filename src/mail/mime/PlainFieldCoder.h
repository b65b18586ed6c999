#pragma once
// Any other field: split at blanks and specials, never folded at a delimiter.
#include "mail/mime/FieldCoder.h"

namespace viv::mime {

class PlainFieldCoder : public FieldCoder {
  public:
    static std::unique_ptr<FieldCoder> create() { return std::make_unique<PlainFieldCoder>(); }

  protected:
    bool isDelimiter(char) const override { return false; }
    bool splitsAtSpecials() const override { return true; }
};

}  // namespace viv::mime
