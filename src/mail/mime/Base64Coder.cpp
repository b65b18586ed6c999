/*
 * Encodes bytes to base64 in CRLF-ended lines and decodes base64 back to bytes. Both directions
 * use one 64-character alphabet and a 256-entry reverse table built at compile time. encode sizes
 * its output once with encodedSize and then fills it. decode makes room for an upper bound, writes
 * through a raw pointer and shrinks the string to the bytes it produced.
 */
#include "mail/mime/Base64Coder.h"

#include <array>
#include <cstdint>
#include <limits>

namespace viv::mime {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineBytes = 57;  // 76 characters of output

// Both markers have bit 6 or 7 set while alphabet values are below 64, so the fast decode path can
// test four entries with one mask.
constexpr uint8_t kPad = 64;
constexpr uint8_t kForeign = 255;

// 0..63 for the alphabet, kPad for "=", kForeign for everything else.
constexpr std::array<uint8_t, 256> makeDecodeTable() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = kForeign;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    t['='] = kPad;
    return t;
}

constexpr std::array<uint8_t, 256> kDecode = makeDecodeTable();

}  // namespace

// Every line, the last one included, ends in CR LF. E.g. 100 bytes give 34 groups, 136 characters,
// 2 lines and 140 in all. Returns 0 when the size would overflow size_t.
size_t Base64Coder::encodedSize(size_t n) {
    const size_t max = std::numeric_limits<size_t>::max();
    size_t groups = n / 3 + (n % 3 != 0);
    if (groups > (max - 2) / 4)
        return 0;
    size_t chars = groups * 4;
    size_t lines = (chars + 75) / 76;
    if (lines > (max - chars) / 2)
        return 0;
    return chars + lines * 2;
}

void Base64Coder::encode(std::string_view in, std::string& out) const {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    size_t n = in.size();
    size_t start = out.size();
    // The output is sized once up front, and the loop writes through o without appending.
    out.resize(start + encodedSize(n));
    char* o = out.data() + start;
    while (n > 0) {
        size_t take = n < kLineBytes ? n : kLineBytes;
        size_t full = take / 3 * 3;
        for (size_t i = 0; i < full; i += 3) {
            uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
            o[0] = kAlphabet[v >> 18];
            o[1] = kAlphabet[(v >> 12) & 63];
            o[2] = kAlphabet[(v >> 6) & 63];
            o[3] = kAlphabet[v & 63];
            o += 4;
        }
        size_t rest = take - full;
        // One leftover byte gives two characters and "==", two leftover bytes give three
        // characters and "=".
        if (rest > 0) {
            uint32_t v = uint32_t{p[full]} << 16;
            if (rest == 2)
                v |= uint32_t{p[full + 1]} << 8;
            o[0] = kAlphabet[v >> 18];
            o[1] = kAlphabet[(v >> 12) & 63];
            o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
            o[3] = '=';
            o += 4;
        }
        *o++ = '\r';
        *o++ = '\n';
        p += take;
        n -= take;
    }
}

// The same result as decodeBase64 (characters outside the alphabet skipped,
// the first "=" ends the data), written for bulk content: whole groups of
// four alphabet characters are decoded at once straight into the output.
void Base64Coder::decode(std::string_view in, std::string& out) const {
    const size_t start = out.size();
    // in.size()/4*3 covers every complete group, and the extra 3 hold the one or two bytes of a
    // final partial group.
    out.resize(start + in.size() / 4 * 3 + 3);
    auto* base = reinterpret_cast<unsigned char*>(out.data() + start);
    unsigned char* o = base;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    uint32_t acc = 0;
    int have = 0;
    while (p < end) {
        // The fast path runs only at a group boundary and stops at the first pad or foreign
        // character. The byte-by-byte loop below then skips foreign bytes and ends at the first
        // "=", and once it completes a group the fast path resumes.
        if (have == 0) {
            while (end - p >= 4) {
                uint32_t a = kDecode[p[0]], b = kDecode[p[1]], c = kDecode[p[2]], d = kDecode[p[3]];
                if ((a | b | c | d) & 0xC0)
                    break;  // padding or a foreign character
                uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
                o[0] = static_cast<unsigned char>(v >> 16);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v);
                o += 3;
                p += 4;
            }
            if (p >= end)
                break;
        }
        uint8_t v = kDecode[*p++];
        if (v == kForeign)
            continue;
        if (v == kPad)
            break;
        acc = (acc << 6) | v;
        if (++have == 4) {
            o[0] = static_cast<unsigned char>(acc >> 16);
            o[1] = static_cast<unsigned char>(acc >> 8);
            o[2] = static_cast<unsigned char>(acc);
            o += 3;
            acc = 0;
            have = 0;
        }
    }
    // Two leftover characters hold 12 bits and give one byte; three hold 18 bits and give two
    // bytes. A single leftover character holds less than a byte and is dropped.
    if (have == 2) {
        *o++ = static_cast<unsigned char>(acc >> 4);
    } else if (have == 3) {
        *o++ = static_cast<unsigned char>(acc >> 10);
        *o++ = static_cast<unsigned char>(acc >> 2);
    }
    // Shrinks the string from the reserved bound to the bytes actually written.
    out.resize(start + static_cast<size_t>(o - base));
}

}  // namespace viv::mime
