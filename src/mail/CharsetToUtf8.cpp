#include "mail/CharsetToUtf8.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "base/Codepage.h"
#include "base/Strings.h"

namespace viv {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// A bounded per-thread cache: hostile mail can name any number of charsets,
// and those beyond the bound are opened and closed for each use.
class ConverterCache {
  public:
    ~ConverterCache() {
        for (auto& e : entries_)
            if (e.cd != kNoConverter)
                iconv_close(e.cd);
    }

    // The descriptor for charset -> UTF-8; kNoConverter when unknown. When
    // `owned` is set the caller must close it.
    iconv_t get(std::string_view charset, bool& owned) {
        owned = false;
        for (auto& e : entries_)
            if (iequals(e.name, charset))
                return e.cd;
        iconv_t cd = iconv_open("UTF-8", iconvCharsetName(charset).c_str());
        if (entries_.size() >= kMaxEntries || charset.size() > kMaxName) {
            owned = cd != kNoConverter;
            return cd;
        }
        entries_.push_back({std::string(charset), cd});
        return cd;
    }

  private:
    static constexpr size_t kMaxEntries = 32;
    static constexpr size_t kMaxName = 64;
    struct Entry {
        std::string name;
        iconv_t cd;
    };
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
        ++src;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
}

}  // namespace

bool CharsetToUtf8::append(std::string_view bytes, std::string_view charset, std::string& out) {
    thread_local ConverterCache cache;
    bool owned = false;
    iconv_t cd = cache.get(charset, owned);
    if (cd == kNoConverter)
        return false;
    convertWith(cd, bytes, out);
    if (owned)
        iconv_close(cd);
    return true;
}

}  // namespace viv
