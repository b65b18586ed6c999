#include "mail/CharsetToUtf8.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "base/Codepage.h"
#include "base/Strings.h"

namespace viv {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
// A wide buffer larger than this (in characters) is released after use.
constexpr size_t kKeptWide = 16 * 1024;

// A bounded per-thread cache: hostile mail can name any number of charsets,
// and those beyond the bound are opened and closed for each use. Each known
// charset has a descriptor into wide characters (one conversion step, where
// the one into UTF-8 takes two) and, opened only when needed, one straight
// into UTF-8.
class ConverterCache {
  public:
    struct Entry {
        std::string name;
        iconv_t wide = kNoConverter;
        iconv_t utf8 = kNoConverter;
        bool utf8Opened = false;
    };

    ~ConverterCache() {
        for (auto& e : entries_) {
            if (e.wide != kNoConverter)
                iconv_close(e.wide);
            if (e.utf8 != kNoConverter)
                iconv_close(e.utf8);
        }
    }

    // The cached entry for `charset`; nullptr when the cache is full (or the
    // name too long), and then the caller opens a descriptor of its own.
    Entry* get(std::string_view charset) {
        for (auto& e : entries_)
            if (iequals(e.name, charset))
                return &e;
        if (entries_.size() >= kMaxEntries || charset.size() > kMaxName)
            return nullptr;
        Entry e;
        e.name = std::string(charset);
        const std::string iconvName = iconvCharsetName(charset);
        e.wide = iconv_open("WCHAR_T", iconvName.c_str());
        if (e.wide == kNoConverter) {
            e.utf8 = iconv_open("UTF-8", iconvName.c_str());
            e.utf8Opened = true;
        }
        entries_.push_back(std::move(e));
        return &entries_.back();
    }

    // The descriptor straight into UTF-8, opened on first use.
    static iconv_t utf8Of(Entry& e) {
        if (!e.utf8Opened) {
            e.utf8 = iconv_open("UTF-8", iconvCharsetName(e.name).c_str());
            e.utf8Opened = true;
        }
        return e.utf8;
    }

  private:
    static constexpr size_t kMaxEntries = 32;
    static constexpr size_t kMaxName = 64;
    std::vector<Entry> entries_;
};

void convertWith(iconv_t cd, std::string_view in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    size_t used = out.size();
    // Converting straight into the result; four bytes out per byte in is the
    // most any charset needs, and the loop grows the room if it is not.
    out.resize(used + in.size() * 4 + 16);
    while (left > 0) {
        char* dst = out.data() + used;
        size_t room = out.size() - used;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        used = static_cast<size_t>(dst - out.data());
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        if (used + 1 > out.size())
            out.resize(out.size() * 2);
        out[used++] = '?';
        // Some decoders (glibc's for CP949) report an error after taking
        // in the bad bytes, the last ones included; skipping one more byte
        // would then run past the end of the input.
        if (left == 0)
            break;
        ++src;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
}

// Like convertWith, but through wide characters, encoded as UTF-8 here. Only
// characters of the Unicode range outside the surrogates are taken: for
// anything else (a charset that yields raw UCS-4, say) false is returned with
// `out` untouched, and the caller converts the slow way, whose rules for
// such values stay the only ones.
bool convertWideWith(iconv_t cd, std::string_view in, std::string& out) {
    thread_local std::u32string wide;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    size_t used = 0;  // in characters
    // One input byte never gives more than one character in practice; the
    // loop grows the room if a charset does.
    wide.resize(in.size() + 4);
    while (left > 0) {
        char* dst = reinterpret_cast<char*>(wide.data() + used);
        size_t room = (wide.size() - used) * sizeof(char32_t);
        size_t r = iconv(cd, &src, &left, &dst, &room);
        used = static_cast<size_t>(reinterpret_cast<char32_t*>(dst) - wide.data());
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            wide.resize(wide.size() * 2);
            continue;
        }
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        if (used + 1 > wide.size())
            wide.resize(wide.size() * 2);
        wide[used++] = U'?';
        // Some decoders (glibc's for CP949) report an error after taking
        // in the bad bytes, the last ones included; skipping one more byte
        // would then run past the end of the input.
        if (left == 0)
            break;
        ++src;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    const size_t start = out.size();
    out.resize(start + used * 4);
    auto* w = reinterpret_cast<unsigned char*>(out.data() + start);
    for (size_t k = 0; k < used; ++k) {
        const char32_t c = wide[k];
        if (c < 0x80) {
            *w++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *w++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *w++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
            *w++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *w++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *w++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c >= 0x10000 && c <= 0x10FFFF) {
            *w++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *w++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *w++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *w++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            out.resize(start);
            return false;
        }
    }
    out.resize(static_cast<size_t>(reinterpret_cast<char*>(w) - out.data()));
    if (wide.capacity() > kKeptWide)
        std::u32string().swap(wide);
    return true;
}

}  // namespace

bool CharsetToUtf8::append(std::string_view bytes, std::string_view charset, std::string& out) {
    thread_local ConverterCache cache;
    ConverterCache::Entry* e = cache.get(charset);
    if (!e) {
        iconv_t cd = iconv_open("UTF-8", iconvCharsetName(charset).c_str());
        if (cd == kNoConverter)
            return false;
        convertWith(cd, bytes, out);
        iconv_close(cd);
        return true;
    }
    if (e->wide != kNoConverter && convertWideWith(e->wide, bytes, out))
        return true;
    iconv_t cd = ConverterCache::utf8Of(*e);
    if (cd == kNoConverter)
        return false;
    convertWith(cd, bytes, out);
    return true;
}

}  // namespace viv
