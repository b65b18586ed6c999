/*
 * Converts local-code-page text into a mail charset and tells how multibyte charsets group bytes
 * into characters. toMailCharset first tries the wanted charset through convertStrictly, which
 * works on iconv descriptors cached per thread by openConverter, and falls back to UTF-8 when that
 * fails. charWidthRule maps a charset name to a rule, and charLengthAt applies that rule one
 * character at a time, so encoded words can be cut between characters.
 */
#include "mail/mime/CharsetText.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <optional>

#include "base/Codepage.h"
#include "base/Strings.h"
#include "mail/mime/MimeChars.h"

namespace viv::mime {

namespace {

bool hasEightBit(std::string_view s) {
    for (char c : s)
        if (isEightBit(c))
            return true;
    return false;
}

// One descriptor per direction and thread, kept open: opening is costly.
iconv_t openConverter(const std::string& from, const std::string& to) {
    // Keyed by the (from, to) names as given. A failed iconv_open is stored too, as (iconv_t)-1,
    // so an unknown pair is not reopened on each call. The destructor closes the other descriptors
    // when the thread ends.
    struct Cache {
        std::map<std::pair<std::string, std::string>, iconv_t> open;
        ~Cache() {
            for (auto& [key, cd] : open)
                if (cd != reinterpret_cast<iconv_t>(-1))
                    iconv_close(cd);
        }
    };
    thread_local Cache cache;
    auto key = std::make_pair(from, to);
    auto it = cache.open.find(key);
    if (it == cache.open.end())
        it = cache.open.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
    if (it->second != reinterpret_cast<iconv_t>(-1))
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
}

// Converts only when every character has a form in the target; gives up at
// the first one that has none (typed text that does not fit is common, so
// the failing case has to be cheap too).
std::optional<std::string> convertStrictly(std::string_view in, const std::string& from,
                                           const std::string& to) {
    iconv_t cd = openConverter(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // Starts at one and a half times the input plus 16, e.g. 31 bytes for 10 input bytes. On E2BIG
    // the buffer doubles and the loop resumes where iconv stopped, since src, srcLeft and used
    // keep its progress.
    std::string out(in.size() + in.size() / 2 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    bool flushed = false;
    while (!flushed) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        // With the input used up, one more call writes any closing shift sequence.
        flushed = srcLeft == 0;
        size_t r =
            flushed ? iconv(cd, nullptr, nullptr, &dst, &dstLeft) : iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r == static_cast<size_t>(-1)) {
            if (errno != E2BIG)
                return std::nullopt;
            out.resize(out.size() * 2);
            flushed = false;
            continue;
        }
        if (r != 0)
            return std::nullopt;  // an inexact (irreversible) conversion
    }
    out.resize(used);
    return out;
}

}  // namespace

CharsetText toMailCharset(std::string_view localText, std::string_view charset) {
    if (!hasEightBit(localText))
        return {std::string(localText), std::string(charset)};
    // The name is upper-cased for the converter, while the returned charset keeps the caller's
    // spelling.
    const std::string& local = localCharset();
    if (std::optional<std::string> exact = convertStrictly(localText, local, toUpper(charset)))
        return {std::move(*exact), std::string(charset)};
    // When the wanted charset cannot take the text, UTF-8 is tried exactly and then lossily; both
    // results are labelled utf-8.
    if (std::optional<std::string> utf8 = convertExact(localText, local, "UTF-8"))
        return {std::move(*utf8), "utf-8"};
    return {convertLossy(localText, local, "UTF-8"), "utf-8"};
}

CharWidthRule charWidthRule(std::string_view charset) {
    // Names are compared in lower case. Any name not listed, unknown ones included, counts one
    // byte per character.
    std::string c = toLower(charset);
    if (c == "utf-8" || c == "utf8")
        return CharWidthRule::kUtf8;
    if (c == "euc-jp" || c == "eucjp")
        return CharWidthRule::kEucJp;
    if (c == "shift_jis" || c == "shift-jis" || c == "sjis" || c == "x-sjis" || c == "cp932" ||
        c == "windows-31j")
        return CharWidthRule::kShiftJis;
    if (c == "gb18030")
        return CharWidthRule::kGb18030;
    if (c == "euc-kr" || c == "cp949" || c == "uhc" || c.starts_with("ks_c_5601") || c == "gb2312" ||
        c == "gbk" || c == "cp936" || c == "euc-cn" || c == "big5" || c == "big5-hkscs" || c == "cp950" ||
        c == "euc-tw")
        return CharWidthRule::kDoubleByte;
    return CharWidthRule::kSingle;
}

// Expects i < s.size(). The final clamp keeps a lead byte near the end from reaching past it: a
// Shift_JIS lead as the last byte gives 1.
size_t charLengthAt(CharWidthRule rule, std::string_view s, size_t i) {
    auto u = static_cast<unsigned char>(s[i]);
    size_t left = s.size() - i;
    size_t n = 1;
    switch (rule) {
        case CharWidthRule::kSingle:
            return 1;
        case CharWidthRule::kUtf8: {
            // A byte that is not a 2-, 3- or 4-byte lead (ASCII, a stray continuation byte, or
            // 0xF8 and up) stays one byte. E3 followed by 'A' also gives 1.
            if (u >= 0xC0 && u < 0xE0)
                n = 2;
            else if (u >= 0xE0 && u < 0xF0)
                n = 3;
            else if (u >= 0xF0 && u < 0xF8)
                n = 4;
            // Only real continuation bytes belong to the character.
            size_t k = 1;
            while (k < n && k < left && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) ++k;
            return k;
        }
        case CharWidthRule::kEucJp:
            // 0x8F starts a three-byte character; 0x8E and each byte from 0x90 up start a two-byte
            // one.
            n = u == 0x8F ? 3 : (u >= 0x8E ? 2 : 1);
            break;
        case CharWidthRule::kDoubleByte:
            n = u >= 0x81 && u != 0xFF ? 2 : 1;
            break;
        case CharWidthRule::kShiftJis:
            n = (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC) ? 2 : 1;
            break;
        case CharWidthRule::kGb18030:
            if (u >= 0x81 && u != 0xFF) {
                n = 2;
                // A digit as the second byte marks the four-byte form, which is taken only when
                // four bytes remain.
                if (left >= 4 && s[i + 1] >= '0' && s[i + 1] <= '9')
                    n = 4;
            }
            break;
    }
    return n < left ? n : left;
}

}  // namespace viv::mime
