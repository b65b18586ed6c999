#pragma once
// Decoded header bytes straight into UTF-8, the local code page of practically
// every system, with one cached iconv descriptor per charset and thread. The
// general route through the code-page layer goes via UTF-32 and reopens its
// lookups for every word, which dominates header decoding.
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
