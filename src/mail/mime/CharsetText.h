#pragma once
// Text on its way into a mail charset: conversion from the local code page
// with a fallback to UTF-8, and character boundaries for cutting encoded words.
#include <string>
#include <string_view>

namespace viv::mime {

struct CharsetText {
    std::string bytes;    // the text in `charset`
    std::string charset;  // the charset the bytes are in (the wanted one, or "utf-8")
};

// Converts local-code-page text to `charset`. When a character has no form
// there (or the input is not valid local text), the text is converted to
// "utf-8" instead; when even that fails, invalid bytes become "?" in UTF-8.
// ASCII-only text is returned unchanged with the wanted charset.
CharsetText toMailCharset(std::string_view localText, std::string_view charset);

// How a charset groups bytes into characters.
enum class CharWidthRule { kSingle, kUtf8, kEucJp, kDoubleByte, kShiftJis, kGb18030 };

CharWidthRule charWidthRule(std::string_view charset);

// Byte length (at least 1, never past the end) of the character at s[i].
size_t charLengthAt(CharWidthRule rule, std::string_view s, size_t i);

}  // namespace viv::mime
