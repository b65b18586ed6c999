#include "mail/mime/Base64Coder.h"

#include <cstdint>
#include <limits>

#include "mail/Base64.h"

namespace viv::mime {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineBytes = 57;  // 76 characters of output

}  // namespace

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

void Base64Coder::decode(std::string_view in, std::string& out) const {
    out.append(decodeBase64(in));
}

}  // namespace viv::mime
