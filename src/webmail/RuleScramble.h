#pragma once
// The scrambling of ".eru" rule files: every byte XORed with a fixed 16-byte
// key, applied cyclically by byte position. It keeps a casual reader out,
// nothing more. The same function scrambles and unscrambles.
#include <string>
#include <string_view>

namespace viv::webmail {

std::string scrambleRule(std::string_view bytes);

// The text of a ".eru" file: unscrambled, ending at the first NUL.
std::string unscrambleRule(std::string_view bytes);

}  // namespace viv::webmail
