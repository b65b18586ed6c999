#pragma once
// Content-Type, Content-Disposition: split at blanks and specials, folded after ";".
#include "mail/mime/FieldCoder.h"

namespace viv::mime {

class ParameterFieldCoder : public FieldCoder {
  public:
    static std::unique_ptr<FieldCoder> create() { return std::make_unique<ParameterFieldCoder>(); }

  protected:
    bool isDelimiter(char c) const override { return c == ';'; }
    bool splitsAtSpecials() const override { return true; }
};

}  // namespace viv::mime
