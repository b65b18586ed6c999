#pragma once
// Where each kind of window opens: its last normal rectangle and whether it
// was maximized, kept per mode in [SETTING] of skyquill.ini, brought back
// inside the screen it opens on.
#include <optional>
#include <string>
#include <string_view>

#include "composer/CommandLine.h"

namespace viv::composer {

struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const WindowRect&) const = default;
};

struct PlacementKeys {
    const char* position;
    const char* show;
};

inline constexpr int kShowNormal = 1;
inline constexpr int kShowMaximized = 3;

// Compose: WINPOS/CMDSHOW; View: WINPOSVIEW/CMDSHOWVIEW; Mailbox:
// WINPOSMAILBOX/CMDSHOWMAILBOX. The modes without a window use Compose's.
PlacementKeys placementKeysFor(RunMode mode);

// The work area shrunk by a quarter of its size on each side.
WindowRect defaultWindowRect(const WindowRect& workArea);

// "left,top,right,bottom": four decimal numbers separated by commas, blanks
// around them allowed; nullopt for anything else.
std::optional<WindowRect> parseWindowRect(std::string_view text);

// The rectangle to open with from the stored text: a text that does not
// parse gives the default; negative values are replaced (left and top by the
// work area's, right and bottom by its right and bottom less 30); a rectangle without a
// positive size gives the default; a larger one than the work area is cut to
// it, and it is moved to lie wholly inside the work area. A work area
// without a size counts as 1024 x 768.
WindowRect restoreWindowRect(std::string_view stored, const WindowRect& workArea);

// "%d,%d,%d,%d" as stored.
std::string windowRectText(const WindowRect& rect);

// The show value stored with it: kShowMaximized or kShowNormal.
inline int showValueFor(bool maximized) {
    return maximized ? kShowMaximized : kShowNormal;
}

}  // namespace viv::composer
