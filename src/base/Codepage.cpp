/*
 * Converts text between character sets through iconv and caches converter descriptors per thread
 * and per direction. Every conversion except UTF-8 to UTF-8 runs in two passes: the source is
 * decoded into UTF-32LE code units, then those units are encoded into the target. Each pass
 * replaces bad input with '?' and reports whether it had to. convertLossy keeps whatever comes
 * out, while convertExact drops the output when either pass was unclean or a charset name is
 * unknown. The local code page is detected from the environment's locale on first use and kept
 * under a mutex, because any thread may ask for it.
 */
#include "base/Codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "base/Strings.h"

namespace viv {

namespace {

// Guards gLocal, which localCharset fills lazily and setLocalCharset overwrites, possibly from
// different threads.
std::mutex gCharsetMutex;
std::string gLocal;

// Reads the code set of the environment's LC_CTYPE locale through a private locale object, so the
// process's own locale is left untouched.
std::string detectLocalCharset() {
    std::string name;
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc != static_cast<locale_t>(0)) {
        const char* cs = nl_langinfo_l(CODESET, loc);
        if (cs)
            name = cs;
        freelocale(loc);
    }
    // A plain C/POSIX locale reports an ASCII name, which is taken as UTF-8; an empty answer is
    // treated the same way.
    if (name.empty() || name == "ANSI_X3.4-1968" || iequals(name, "ASCII") || iequals(name, "US-ASCII"))
        name = "UTF-8";
    return name;
}

bool isUtf8Name(const std::string& n) {
    return n == "UTF-8";
}

// One iconv descriptor per direction and thread; opening is costly.
struct Converters {
    std::map<std::pair<std::string, std::string>, iconv_t> open;
    ~Converters() { closeAll(); }
    void closeAll() {
        for (auto& [k, cd] : open)
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
        open.clear();
    }
    iconv_t get(const std::string& from, const std::string& to) {
        auto key = std::make_pair(from, to);
        auto it = open.find(key);
        if (it != open.end()) {
            // Calling iconv with null buffers returns a reused descriptor to its initial shift
            // state, so state left by an earlier or failed conversion cannot affect this one.
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);
            return it->second;
        }
        // When 32 descriptors are open, all of them are closed and the cache starts over; no
        // single entry is evicted.
        if (open.size() >= 32)
            closeAll();
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        open.emplace(key, cd);
        return cd;
    }
};

iconv_t converter(const std::string& from, const std::string& to) {
    // thread_local gives each thread its own cache, which its destructor closes when the thread
    // ends, so no lock is needed.
    thread_local Converters c;
    return c.get(from, to);
}

// Length of a valid UTF-8 sequence at s[i], or 0 when invalid.
size_t utf8SequenceLength(std::string_view s, size_t i) {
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
    // Rejects overlong three- and four-byte forms, values above U+10FFFF, and surrogates. For
    // example, E0 80 80 decodes to 0, which is below 0x800, so the result is 0.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// UTF-8 to UTF-8: copy, replacing invalid sequences. Returns false when any was replaced.
bool copyValidUtf8(std::string_view in, std::string& out) {
    bool clean = true;
    out.reserve(out.size() + in.size());
    // Each invalid byte becomes one '?' and scanning resumes at the next byte, so F0 41 gives
    // "?A".
    for (size_t i = 0; i < in.size();) {
        size_t n = utf8SequenceLength(in, i);
        if (n == 0) {
            out.push_back('?');
            clean = false;
            ++i;
        } else {
            out.append(in.data() + i, n);
            i += n;
        }
    }
    return clean;
}

// Source bytes to UTF-32LE code units, invalid input becoming '?'.
bool decodeToUtf32(std::string_view in, const std::string& from, std::u32string& out) {
    iconv_t cd = converter(from, "UTF-32LE");
    bool clean = true;
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        size_t produced = sizeof buf - dstLeft;
        for (size_t k = 0; k + 4 <= produced; k += 4) {
            char32_t ch;
            std::memcpy(&ch, buf + k, 4);
            out.push_back(ch);
        }
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means the buffer filled up. Its contents were already copied out, so the
            // loop just converts again into the emptied buffer.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated sequence at the end): skip one byte.
            // Some decoders take in the whole bad sequence before they report
            // it, so there may be nothing left to skip.
            out.push_back(U'?');
            clean = false;
            if (srcLeft == 0)
                break;
            ++src;
            --srcLeft;
            // Resets the shift state after the skipped byte, so a stateful decoder does not
            // misread the bytes that follow.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return clean;
}

// UTF-32LE code units to the target, characters without a form becoming '?'.
bool encodeFromUtf32(const std::u32string& in, const std::string& to, std::string& out) {
    iconv_t cd = converter("UTF-32LE", to);
    bool clean = true;
    char* src = reinterpret_cast<char*>(const_cast<char32_t*>(in.data()));
    size_t srcLeft = in.size() * 4;
    char buf[4096];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, sizeof buf - dstLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            out.push_back('?');
            clean = false;
            // A character the target cannot represent is skipped as one whole four-byte unit.
            // srcLeft is clamped so it cannot wrap below zero.
            src += 4;
            srcLeft = srcLeft >= 4 ? srcLeft - 4 : 0;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Flush any shift state (ISO-2022-JP returns to ASCII here).
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    // Null input asks iconv to write the sequence that returns a stateful encoding to its initial
    // state.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, sizeof buf - dstLeft);
    return clean;
}

bool convert(std::string_view bytes, std::string_view fromName, std::string_view toName, std::string& out,
             bool& known) {
    std::string from = iconvCharsetName(fromName), to = iconvCharsetName(toName);
    // Both names must open in iconv; otherwise the bytes are copied unchanged, and known tells the
    // caller so that convertExact can refuse.
    known = isKnownCharset(from) && isKnownCharset(to);
    if (!known) {
        out.assign(bytes);
        return false;
    }
    if (isUtf8Name(from) && isUtf8Name(to))
        return copyValidUtf8(bytes, out);
    std::u32string wide;
    wide.reserve(bytes.size());
    bool clean = decodeToUtf32(bytes, from, wide);
    // The encoder runs before clean is tested, so output is still produced when decoding already
    // had to replace bytes.
    clean = encodeFromUtf32(wide, to, out) && clean;
    return clean;
}

}  // namespace

// Trims and upper-cases the name, then maps aliases, so " ks_c_5601-1987 " becomes "CP949". Other
// names pass through upper-cased for iconv to judge.
std::string iconvCharsetName(std::string_view charset) {
    std::string n = toUpper(trimView(charset));
    // Names mail uses that iconv spells differently.
    if (n == "KS_C_5601-1987" || n == "KS_C_5601" || n == "KSC5601")
        return "CP949";
    if (n == "UTF8")
        return "UTF-8";
    if (n == "X-SJIS" || n == "SJIS")
        return "SHIFT_JIS";
    if (n == "GB2312")
        return "GBK";  // a superset, so mislabelled GBK text still reads
    return n;
}

const std::string& localCharset() {
    std::lock_guard<std::mutex> lock(gCharsetMutex);
    if (gLocal.empty())
        gLocal = detectLocalCharset();
    return gLocal;
}

void setLocalCharset(std::string_view name) {
    std::lock_guard<std::mutex> lock(gCharsetMutex);
    gLocal = iconvCharsetName(name);
}

bool isKnownCharset(std::string_view charset) {
    std::string n = iconvCharsetName(charset);
    if (n.empty())
        return false;
    thread_local std::map<std::string, bool> known;
    auto it = known.find(n);
    if (it != known.end())
        return it->second;
    // Names come from mail; keep the cache small whatever a sender writes.
    if (known.size() >= 64)
        known.clear();
    // A name counts as known when iconv can open a converter from it to UTF-8. The probe
    // descriptor is closed at once and only the answer is cached.
    iconv_t cd = iconv_open("UTF-8", n.c_str());
    bool ok = cd != reinterpret_cast<iconv_t>(-1);
    if (ok)
        iconv_close(cd);
    known.emplace(n, ok);
    return ok;
}

std::string convertLossy(std::string_view bytes, std::string_view from, std::string_view to) {
    std::string out;
    bool known;
    convert(bytes, from, to, out, known);
    return out;
}

std::optional<std::string> convertExact(std::string_view bytes, std::string_view from, std::string_view to) {
    std::string out;
    bool known;
    bool clean = convert(bytes, from, to, out, known);
    if (!known || !clean)
        return std::nullopt;
    return out;
}

}  // namespace viv
