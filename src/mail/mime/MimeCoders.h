#pragma once
// The tables that map a Content-Transfer-Encoding and a field name to the
// coder that writes and reads it. A plain value: changing one copy changes
// no other, and the standard tables are never changed after they are made.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/mime/FieldCoder.h"
#include "mail/mime/TransferCoder.h"

namespace viv::mime {

class MimeCoders {
  public:
    // quoted-printable and base64; the text, address and parameter field
    // coders for their fields. Shared by every MimeOptions that sets none.
    static const std::shared_ptr<const MimeCoders>& standard();

    // Setting a name first removes any entry of that name (case ignored); a
    // null factory only removes.
    void setTransferCoder(std::string_view name, TransferCoderFactory factory);
    void setFieldCoder(std::string_view name, FieldCoderFactory factory);

    // The factory of that name (case ignored), or null when there is none.
    TransferCoderFactory findTransferCoder(std::string_view name) const;
    FieldCoderFactory findFieldCoder(std::string_view name) const;

  private:
    std::vector<std::pair<std::string, TransferCoderFactory>> transferCoders_;
    std::vector<std::pair<std::string, FieldCoderFactory>> fieldCoders_;
};

}  // namespace viv::mime
