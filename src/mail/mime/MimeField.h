#pragma once
// One header field of a MIME entity.
#include <string>

namespace viv::mime {

struct MimeField {
    std::string name;
    // The value without any transfer encoding. Set by a caller, it is text in
    // the local code page; read from a message, it is the decoded bytes in
    // `charset` (see valueInCharset).
    std::string value;
    // Character set for encoding the value when it is written (empty: the
    // defaultCharset of the options it is written with). Never written as a
    // parameter by itself.
    std::string charset;
    // True when `value` already holds bytes of `charset` (a loaded field), so
    // writing it must not convert from the local code page again.
    bool valueInCharset = false;
};

}  // namespace viv::mime
