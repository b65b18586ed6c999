/*
 * Turns rule text into ".eru" bytes and back with a position-cycled XOR. Unscrambling also cuts at
 * the first NUL, so nothing after it reaches the rule parser.
 */
#include "webmail/RuleScramble.h"

namespace viv::webmail {

namespace {
constexpr unsigned char kKey[16] = {0x5A, 0xC3, 0x17, 0x8E, 0x29, 0xF4, 0x61, 0xB0,
                                    0x3D, 0x96, 0x0B, 0xE7, 0x72, 0x4F, 0xA8, 0xD5};
}

std::string scrambleRule(std::string_view bytes) {
    std::string out(bytes);
    // The key index i % 16 restarts every 16 bytes, so byte 16 uses the same key byte as byte 0.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ kKey[i % 16]);
    return out;
}

std::string unscrambleRule(std::string_view bytes) {
    std::string out = scrambleRule(bytes);
    size_t nul = out.find('\0');
    if (nul != std::string::npos)
        out.resize(nul);
    return out;
}

}  // namespace viv::webmail
