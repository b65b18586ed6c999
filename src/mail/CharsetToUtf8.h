#pragma once
// Decoded header bytes straight into UTF-8, the local code page of practically
// every system, with cached iconv descriptors per charset and thread. The
// general route through the code-page layer goes via UTF-32 and reopens its
// lookups for every word, which dominates header decoding. iconv itself only
// decodes into wide characters here: its own way into UTF-8 takes a second
// conversion step, costly for words of a few characters.
#include <string>
#include <string_view>

namespace viv {

class CharsetToUtf8 {
  public:
    // Appends `bytes` in `charset` as UTF-8: invalid or truncated input
    // sequences become "?" one byte at a time. Returns false (appending
    // nothing) when iconv does not know the charset.
    static bool append(std::string_view bytes, std::string_view charset, std::string& out);
};

}  // namespace viv
