#include "mail/mime/CharsetText.h"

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

}  // namespace

CharsetText toMailCharset(std::string_view localText, std::string_view charset) {
    if (!hasEightBit(localText))
        return {std::string(localText), std::string(charset)};
    const std::string& local = localCharset();
    if (std::optional<std::string> exact = convertExact(localText, local, charset))
        return {std::move(*exact), std::string(charset)};
    if (std::optional<std::string> utf8 = convertExact(localText, local, "UTF-8"))
        return {std::move(*utf8), "utf-8"};
    return {convertLossy(localText, local, "UTF-8"), "utf-8"};
}

CharWidthRule charWidthRule(std::string_view charset) {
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

size_t charLengthAt(CharWidthRule rule, std::string_view s, size_t i) {
    auto u = static_cast<unsigned char>(s[i]);
    size_t left = s.size() - i;
    size_t n = 1;
    switch (rule) {
        case CharWidthRule::kSingle:
            return 1;
        case CharWidthRule::kUtf8: {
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
                if (left >= 4 && s[i + 1] >= '0' && s[i + 1] <= '9')
                    n = 4;
            }
            break;
    }
    return n < left ? n : left;
}

}  // namespace viv::mime
