// Date texts come from mail headers and mailbox files: any bytes must give a
// value without a crash or an overflow. A trailing comment is never a token,
// so appending one must not change the answer (a check on the bounds of every
// scan, which must stop at the end of the text exactly).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/MailDate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const int32_t plain = viv::ParseMailDate(text);
    if (!text.empty() && viv::ParseMailDate(text + " (x)") != plain)
        std::abort();
    return 0;
}
