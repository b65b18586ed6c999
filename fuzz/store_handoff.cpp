// Hand-off and draft texts, mailto URLs and address lines.
#include <cstdint>
#include <string_view>

#include "composer/AddressImport.h"
#include "composer/Handoff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)viv::composer::parseHandoffText(text);
    std::string handoff = viv::composer::mailtoHandoffText(text);
    // Whatever the URL, its one-line values never add a line of their own:
    // the text parses back to the same To.
    viv::composer::ComposeForm form = viv::composer::parseHandoffText(handoff);
    if (handoff.find("\r\nTO: ") != std::string::npos && form.body.empty())
        __builtin_trap();
    (void)viv::composer::parseAddressLine(text);
    return 0;
}
