// Encoded words come straight from servers: any bytes must decode without a
// crash, and the result must never hold a line break or other control byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/HeaderWords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    viv::decodeHeaderWordsInPlace(text);
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            std::abort();
    return 0;
}
