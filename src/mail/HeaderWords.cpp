#include "mail/HeaderWords.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Base64.h"
#include "base/Codepage.h"
#include "base/Strings.h"
#include "mail/CharsetToUtf8.h"

namespace viv {

namespace {

// The low nibble of "=X?": a hex digit (either case) gives its value; any
// other character its low four bits, so a malformed escape still yields
// exactly one byte.
int lowNibble(char c) {
    int v = hexDigitValue(c);
    return v >= 0 ? v : (static_cast<unsigned char>(c) & 0x0F);
}

bool isUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Length of a valid UTF-8 sequence at s[i], or 0.
inline size_t utf8Length(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return 1;
    size_t n;
    unsigned cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// True when none of the eight bytes at `p` has its high bit set.
inline bool asciiWord(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080ULL) == 0;
}

// UTF-8 into a UTF-8 local code page: the bytes from `from` on are checked
// in place, each byte of an invalid sequence becoming "?". Works on raw
// pointers: writes through a char pointer would otherwise make the compiler
// reload the string's size and data for every byte.
void repairUtf8(std::string& s, size_t from) {
    char* p = s.data() + from;
    char* const end = s.data() + s.size();
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            // Runs of ASCII (Latin text, blanks) go eight bytes at a time.
            p += (end - p >= 8 && asciiWord(p)) ? 8 : 1;
            continue;
        }
        // The common three-byte form (CJK, most symbols) checked inline.
        if (c >= 0xE1 && c <= 0xEF && c != 0xED && end - p > 2 &&
            (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80 &&
            (static_cast<unsigned char>(p[2]) & 0xC0) == 0x80) {
            p += 3;
            continue;
        }
        size_t n = utf8Length(std::string_view(p, static_cast<size_t>(end - p)), 0);
        if (n != 0) {
            p += n;
        } else {
            *p++ = '?';
        }
    }
}

inline char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// ASCII case-insensitive equality against a lower-case literal.
inline bool sameName(std::string_view s, std::string_view lowerLiteral) {
    if (s.size() != lowerLiteral.size())
        return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (lower(s[i]) != lowerLiteral[i])
            return false;
    return true;
}

bool isUtf8Name(std::string_view s) {
    return sameName(s, "utf-8") || sameName(s, "utf8");
}

// Decoded bytes of one word in `charset` appended as local text. `scratch`
// is a buffer kept across words.
void appendConverted(std::string_view bytes, std::string_view charset, bool localIsUtf8, std::string& scratch,
                     std::string& out) {
    if (charset.empty()) {
        out.append(bytes);
        return;
    }
    if (sameName(charset, "iso-2022-jp")) {
        scratch.clear();
        iso2022jpToShiftJis(bytes, scratch);
        bytes = scratch;
        charset = "CP932";
    }
    if (localIsUtf8) {
        if (isUtf8Name(charset)) {
            const size_t start = out.size();
            out.append(bytes);
            repairUtf8(out, start);
        } else if (!CharsetToUtf8::append(bytes, charset, out)) {
            out.append(bytes);
        }
        return;
    }
    if (!isKnownCharset(charset)) {
        out.append(bytes);
        return;
    }
    out += toLocal(bytes, charset);
}

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// True when any of the eight bytes in `w` is below 0x20 or is 0x7F.
inline bool hasControlByte(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const uint64_t below20 = (w - ones * 0x20) & ~w & highs;
    const uint64_t x = w ^ (ones * 0x7F);  // 0x7F bytes become zero
    const uint64_t is7f = (x - ones) & ~x & highs;
    return (below20 | is7f) != 0;
}

// Copies [r, end) to w, turning line-making white space into a blank and
// dropping other control bytes; returns the end of what was written. w may
// be r itself (never ahead of it), so this also works in place.
char* copyNeutralised(const char* r, const char* end, char* w) {
    // Eight bytes at a time up to the first word that may hold a control byte.
    while (end - r >= 8) {
        uint64_t word;
        std::memcpy(&word, r, 8);
        if (hasControlByte(word))
            break;
        std::memcpy(w, &word, 8);
        r += 8;
        w += 8;
    }
    for (; r < end; ++r) {
        const unsigned char c = static_cast<unsigned char>(*r);
        if (c == '\r' || c == '\n' || c == '\t')
            *w++ = ' ';
        else if (!isControl(c))
            *w++ = static_cast<char>(c);
    }
    return w;
}

// Replaces line-making whitespace by a blank and drops other control bytes.
void neutraliseControls(std::string& s) {
    char* const begin = s.data();
    s.resize(static_cast<size_t>(copyNeutralised(begin, begin + s.size(), begin) - begin));
}

// The first `c` in [p, end), or end. Header values are short, so an inline
// scan sixteen bytes at a time beats a call into the C library per search.
inline const char* findByte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(c);
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, want)));
        if (mask != 0)
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && *p != c) ++p;
    return p;
}

// The first "xy" starting in [p, end - 1), or end.
inline const char* findPair(const char* p, const char* end, char x, char y) {
    for (;;) {
        p = findByte(p, end, x);
        if (end - p < 2)
            return end;
        if (p[1] == y)
            return p;
        ++p;
    }
}

}  // namespace

void decodeHeaderQWord(std::string_view in, std::string& out) {
    // The result is never longer than the input: write in place, then trim.
    const size_t start = out.size();
    out.resize(start + in.size());
    char* w = out.data() + start;
    size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (c == '_') {
            *w++ = ' ';
            ++i;
        } else if (c != '=') {
            *w++ = c;
            ++i;
        } else if (i + 2 < in.size() && isUpperHex(in[i + 1])) {
            *w++ = static_cast<char>((hexDigitValue(in[i + 1]) << 4) | lowNibble(in[i + 2]));
            i += 3;
        } else if (i + 2 < in.size() && in[i + 1] == '\r' && in[i + 2] == '\n') {
            i += 3;
        } else {
            // "=" before any other character (or at the very end) is dropped.
            ++i;
        }
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

void iso2022jpToShiftJis(std::string_view in, std::string& out) {
    out.reserve(out.size() + in.size());
    enum class Mode { Single, Kana, Double } mode = Mode::Single;
    size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == 0x1B) {
            if (i + 2 >= in.size()) {
                out.push_back('?');
                break;
            }
            char a = in[i + 1], b = asciiUpper(in[i + 2]);
            if (a == '(' && (b == 'B' || b == 'J'))
                mode = Mode::Single;
            else if (a == '(' && b == 'I')
                mode = Mode::Kana;
            else
                mode = Mode::Double;
            i += 3;
            continue;
        }
        if (mode == Mode::Single) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (mode == Mode::Kana) {
            out.push_back(c >= 0x21 && c <= 0x5F ? static_cast<char>(c + 0x80) : static_cast<char>(c));
            ++i;
        } else {
            if (i + 1 >= in.size() || in[i + 1] == 0x1B) {
                out.push_back('?');
                ++i;
                continue;
            }
            unsigned char c2 = static_cast<unsigned char>(in[i + 1]);
            i += 2;
            if (c < 0x21 || c > 0x7E || c2 < 0x21 || c2 > 0x7E) {
                out.push_back('?');
                continue;
            }
            unsigned s1 = ((c + 1) >> 1) + (c <= 0x5E ? 0x70 : 0xB0);
            unsigned s2 = c2 + ((c & 1) ? (c2 >= 0x60 ? 0x20 : 0x1F) : 0x7E);
            out.push_back(static_cast<char>(s1));
            out.push_back(static_cast<char>(s2));
        }
    }
}

// Only blanks, tabs and line ends (a folded header not yet unfolded).
static bool isLinearWhiteSpace(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

// Work buffers larger than this are released after use.
constexpr size_t kKeptBuffer = 64 * 1024;

static inline void releaseLarge(std::string& b) {
    if (b.capacity() > kKeptBuffer)
        std::string().swap(b);
}

void decodeHeaderWordsInPlace(std::string& text) {
    if (text.empty())
        return;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* open = findPair(begin, end, '=', '?');
    if (open == end) {
        neutraliseControls(text);
        return;
    }
    // Text without any "?=" is left as it is, like text without "=?". Rather
    // than a search of its own, the first search for a word's closing "?="
    // finds out: only when it fails is the text before it looked at.
    bool closerSeen = false;
    const bool localIsUtf8 = isUtf8Name(localCharset());
    // Work buffers kept per thread: the result is copied back into `text`,
    // whose own buffer is usually large enough, so decoding rarely allocates.
    thread_local std::string out, decoded, scratch;
    out.clear();
    const char* pos = begin;
    // Blanks between two encoded words are not part of the text: senders
    // split one long subject into several words, and keeping the blanks would
    // put a space into the middle of it. They are held back until the next
    // word turns out to be a real one.
    bool afterWord = false;
    while (pos < end) {
        if (open < pos)
            open = findPair(pos, end, '=', '?');
        if (open == end) {
            out.append(pos, end);
            break;
        }
        const std::string_view gap(pos, static_cast<size_t>(open - pos));
        const bool holdGap = afterWord && isLinearWhiteSpace(gap);
        if (!holdGap)
            out.append(gap);
        afterWord = false;
        pos = open + 2;

        // The charset runs to the next "?", which must be the marker.
        const char* q = findByte(pos, end, '?');
        char kind = 0;
        if (end - q > 2 && q[2] == '?') {
            char k = asciiUpper(q[1]);
            if (k == 'B' || k == 'Q')
                kind = k;
        }
        std::string_view charset;
        if (kind) {
            // RFC 2231 language suffix: "utf-8*en".
            const char* star = pos;
            while (star < q && *star != '*') ++star;
            charset = std::string_view(pos, static_cast<size_t>(star - pos));
            pos = q + 3;
        } else {
            pos = end - pos >= 2 ? pos + 2 : end;
        }

        const char* close = findPair(pos, end, '?', '=');
        if (close == end && !closerSeen) {
            // A pair may also straddle `pos`.
            const char* limit = pos < end ? pos + 1 : end;
            if (findPair(begin, limit, '?', '=') == limit) {
                releaseLarge(out);
                neutraliseControls(text);
                return;
            }
        }
        closerSeen = true;
        if (close == end || !kind) {
            if (holdGap)
                out.append(gap);
            if (close == end)
                continue;
        }
        const std::string_view encoded(pos, static_cast<size_t>(close - pos));
        pos = close + 2;
        if (!kind) {
            out.append(encoded);
            continue;
        }
        afterWord = true;
        if (localIsUtf8 && isUtf8Name(charset)) {
            // The common case needs no conversion: decode straight into the
            // result and repair invalid sequences there.
            const size_t start = out.size();
            if (kind == 'B')
                decodeBase64Into(encoded, out);
            else
                decodeHeaderQWord(encoded, out);
            repairUtf8(out, start);
            continue;
        }
        decoded.clear();
        if (kind == 'B')
            decodeBase64Into(encoded, decoded);
        else
            decodeHeaderQWord(encoded, decoded);
        appendConverted(decoded, charset, localIsUtf8, scratch, out);
    }
    // The control bytes go on the way back into `text`, saving a pass.
    text.resize(out.size());
    text.resize(
        static_cast<size_t>(copyNeutralised(out.data(), out.data() + out.size(), text.data()) - text.data()));
    releaseLarge(out);
    releaseLarge(decoded);
    releaseLarge(scratch);
}

std::string decodeHeaderWords(std::string_view text) {
    std::string s(text);
    decodeHeaderWordsInPlace(s);
    return s;
}

}  // namespace viv
