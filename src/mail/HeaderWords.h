#pragma once
// RFC 2047 encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") turned into
// text of the local code page.
#include <string>
#include <string_view>

namespace viv {

// Rewrites `text` in place: every complete encoded word is replaced by its
// decoded text converted from its charset to the local code page (characters
// without a form there become "?"; a charset iconv does not know leaves the
// decoded bytes as they are). Text between words, white space included, is
// kept. A word whose marker is not "?B?" or "?Q?" right after its charset
// loses its "=?" and the next two characters; a word without its closing "?="
// loses its "=?", charset and marker. Finally CR, LF and TAB become a blank
// and other control bytes (NUL, 0x01-0x1F, 0x7F) are dropped, so the result
// can never add a line to a file or a protocol command.
void decodeHeaderWordsInPlace(std::string& text);

// The same, returning the decoded text.
std::string decodeHeaderWords(std::string_view text);

// The Q form of an encoded word: "=XY" with an upper-case first hex digit is
// one byte, "=" CR LF is dropped, "=" before anything else is dropped, "_" is
// a blank; everything else is copied. Appends to `out`.
void decodeHeaderQWord(std::string_view encoded, std::string& out);

// ISO-2022-JP bytes (as found in a decoded word) to Shift_JIS (CP932) bytes:
// ESC "(B" / "(J" return to single bytes, ESC "(I" selects half-width
// katakana, any other ESC with two bytes selects JIS X 0208 pairs. A pair
// outside the JIS range, an odd byte at the end and a truncated escape become
// "?". Appends to `out`.
void iso2022jpToShiftJis(std::string_view bytes, std::string& out);

}  // namespace viv
