/*
 * Scrambles a password by adding each byte's index to it and writing the sum as two upper-case hex
 * digits. Unscrambling reads the digit pairs back and subtracts the index.
 */
#include "base/Scramble.h"

namespace viv {

std::string scramblePassword(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        // Example: "ab" gives 0x61+0 and 0x62+1, written "6163"; the mask wraps sums above 0xFF.
        unsigned v = (static_cast<unsigned char>(text[i]) + i) & 0xFFu;
        out.push_back(kHex[v >> 4]);
        out.push_back(kHex[v & 0xF]);
    }
    return out;
}

static int digitValue(unsigned char c) {
    return c <= '9' ? int(c) - '0' : int(c) - 55;
}

std::string unscramblePassword(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 2 + 1);
    for (size_t i = 0, k = 0; i < text.size(); i += 2, ++k) {
        unsigned char hi = static_cast<unsigned char>(text[i]);
        unsigned char lo = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Subtracting the pair index and masking to one byte undoes the wrap-around addition.
        int v = 16 * digitValue(hi) + digitValue(lo) - static_cast<int>(k % 256);
        out.push_back(static_cast<char>(static_cast<unsigned>(v) & 0xFFu));
    }
    return out;
}

}  // namespace viv
