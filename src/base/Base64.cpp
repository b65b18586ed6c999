/*
 * Encodes bytes to standard Base64 with = padding and decodes Base64 text leniently. Decoding
 * appends to a caller's string: a fast loop takes clean four-character groups, then a byte-by-byte
 * loop skips characters outside the alphabet, stops at the first =, and flushes a trailing group
 * of two or three characters. decodeBase64 wraps decodeBase64Into, starting from an empty string.
 */
#include "base/Base64.h"

#include <array>
#include <cstdint>

namespace viv {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for alphabet characters, 64 for "=", 255 for everything else.
constexpr std::array<uint8_t, 256> makeTable() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = 255;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    t['='] = 64;
    return t;
}

constexpr std::array<uint8_t, 256> kTable = makeTable();

}  // namespace

std::string decodeBase64(std::string_view text) {
    std::string out;
    decodeBase64Into(text, out);
    return out;
}

void decodeBase64Into(std::string_view text, std::string& out) {
    const size_t start = out.size();
    // Sizes for the most the input can yield: three bytes per four characters, plus three for a
    // partial group. For example, 10 characters reserve 2*3 + 3 = 9 bytes; the final resize trims
    // to what was written.
    out.resize(start + text.size() / 4 * 3 + 3);
    char* w = out.data() + start;
    uint32_t acc = 0;
    int have = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // Whole groups of four alphabet characters, the usual case, go at once;
    // anything else (a skipped byte, padding) takes the careful path below.
    while (end - p >= 4) {
        const uint8_t a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
        // Both 64 and 255 have a bit of 0xC0 set, so one test sends any group with padding or a
        // foreign byte to the slow loop.
        if ((a | b | c | d) & 0xC0)
            break;
        const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | d;
        *w++ = static_cast<char>(v >> 16);
        *w++ = static_cast<char>((v >> 8) & 0xFF);
        *w++ = static_cast<char>(v & 0xFF);
        p += 4;
    }
    for (; p < end; ++p) {
        const unsigned char c = *p;
        uint8_t v = kTable[c];
        // Bytes outside the alphabet, such as line breaks, are skipped.
        if (v == 255)
            continue;
        // The first = ends decoding, and everything after it is ignored.
        if (v == 64)
            break;
        acc = (acc << 6) | v;
        if (++have == 4) {
            *w++ = static_cast<char>((acc >> 16) & 0xFF);
            *w++ = static_cast<char>((acc >> 8) & 0xFF);
            *w++ = static_cast<char>(acc & 0xFF);
            acc = 0;
            have = 0;
        }
    }
    // Two leftover characters carry 12 bits and give one byte; three carry 18 bits and give two. A
    // single leftover character gives nothing.
    if (have == 2) {
        *w++ = static_cast<char>((acc >> 4) & 0xFF);
    } else if (have == 3) {
        *w++ = static_cast<char>((acc >> 10) & 0xFF);
        *w++ = static_cast<char>((acc >> 2) & 0xFF);
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

std::string encodeBase64(std::string_view bytes) {
    std::string out;
    // Four characters for each started group of three bytes; for example, 5 bytes give 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                     (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    size_t rest = bytes.size() - i;
    // One remaining byte gives two characters and "==", and two remaining bytes give three
    // characters and "=".
    if (rest > 0) {
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace viv
