#pragma once
// Cutting texts to the byte limits of the tray: the tooltip, and a balloon's
// text and title. A cut never splits a UTF-8 character, so the shortened text
// still decodes.
#include <cstddef>
#include <string>
#include <string_view>

namespace viv::gui {

inline constexpr size_t kTooltipBytes = 127;
inline constexpr size_t kBalloonTextBytes = 255;
inline constexpr size_t kBalloonTitleBytes = 63;

// The longest prefix of `text` of at most maxBytes bytes that ends at a
// character boundary. Bytes that are not valid UTF-8 count as characters of
// their own.
std::string cutUtf8(std::string_view text, size_t maxBytes);

}  // namespace viv::gui
