// Fetched headers are hostile: extraction must stay inside the text, a value
// can only shrink relative to the header it came from, and the one-pass
// search over the whole message must agree with cutting the header first.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/MailText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    viv::MailText mail(std::string(reinterpret_cast<const char*>(data), size));
    const std::string header = mail.HeaderPart();
    if (header.size() > size)
        std::abort();
    for (const char* name : {"Subject", "From", "Date", "Received", "Content-Type", "X"}) {
        for (int k = 0; k < 3; ++k) {
            std::string v = mail.GetHeader(name, k);
            if (v.size() > header.size())
                std::abort();
            if (v != viv::headerValue(header, name, k))
                std::abort();
        }
    }
    (void)mail.HasAttachments();
    return 0;
}
