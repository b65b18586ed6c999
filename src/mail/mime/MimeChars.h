#pragma once
// Character classes of MIME text (ASCII only; bytes of 0x80 and above belong to none).
namespace viv::mime {

inline bool isMimeWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isMimeSpecial(char c) {
    switch (c) {
        case '"':
        case '(':
        case ')':
        case ',':
        case '.':
        case ':':
        case ';':
        case '<':
        case '=':
        case '>':
        case '@':
        case '[':
        case '\\':
        case ']':
            return true;
        default:
            return false;
    }
}

inline bool isEightBit(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace viv::mime
