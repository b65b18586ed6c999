#pragma once
// Subject, Comments, Content-Description: the whole value is one piece of text.
#include "mail/mime/FieldCoder.h"

namespace viv::mime {

class TextFieldCoder : public FieldCoder {
  public:
    static std::unique_ptr<FieldCoder> create() { return std::make_unique<TextFieldCoder>(); }

  protected:
    bool isDelimiter(char) const override { return false; }
    bool splitsAtSpecials() const override { return false; }
};

}  // namespace viv::mime
