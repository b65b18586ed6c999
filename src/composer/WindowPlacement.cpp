/*
 * Maps each run mode to its settings keys and turns a stored "left,top,right,bottom" text into a
 * rectangle that fits the screen. Anything unreadable or empty falls back to the middle half of
 * the screen area. windowRectText writes the same format that parseWindowRect reads.
 */
#include "composer/WindowPlacement.h"

#include <algorithm>

#include "base/Strings.h"

namespace viv::composer {

namespace {

// Stored positions are pixels; anything beyond this is not a screen.
constexpr int64_t kMaxCoordinate = 1000000;

}  // namespace

PlacementKeys placementKeysFor(RunMode mode) {
    switch (mode) {
        case RunMode::View:
            return {"WINPOSVIEW", "CMDSHOWVIEW"};
        case RunMode::Mailbox:
            return {"WINPOSMAILBOX", "CMDSHOWMAILBOX"};
        default:
            // Every mode other than View and Mailbox shares the plain keys.
            return {"WINPOS", "CMDSHOW"};
    }
}

// Keeps the middle half in each direction. For example, 0,0,1024,768 gives 256,192,768,576.
WindowRect defaultWindowRect(const WindowRect& area) {
    int dx = area.width() / 4;
    int dy = area.height() / 4;
    return {area.left + dx, area.top + dy, area.right - dx, area.bottom - dy};
}

std::optional<WindowRect> parseWindowRect(std::string_view text) {
    // Needs exactly four comma-separated integers, each trimmed and within ±1000000; "1,2,3" or
    // "1,2,x,4" gives nullopt.
    std::vector<std::string> pieces = split(text, ',');
    if (pieces.size() != 4)
        return std::nullopt;
    int v[4];
    for (size_t i = 0; i < 4; ++i) {
        std::optional<int64_t> n = parseInt64(trimView(pieces[i]));
        if (!n || *n < -kMaxCoordinate || *n > kMaxCoordinate)
            return std::nullopt;
        v[i] = static_cast<int>(*n);
    }
    return WindowRect{v[0], v[1], v[2], v[3]};
}

WindowRect restoreWindowRect(std::string_view stored, const WindowRect& screenArea) {
    // Without a screen to measure (no display) a common screen stands in.
    const WindowRect area =
        screenArea.width() > 0 && screenArea.height() > 0 ? screenArea : WindowRect{0, 0, 1024, 768};
    WindowRect fallback = defaultWindowRect(area);
    std::optional<WindowRect> parsed = parseWindowRect(stored);
    if (!parsed)
        return fallback;
    WindowRect r = *parsed;
    // A negative edge stands for a missing one. Left and top take the area's edge; right and
    // bottom take the area's edge minus 30.
    if (r.left < 0)
        r.left = area.left;
    if (r.top < 0)
        r.top = area.top;
    if (r.right < 0)
        r.right = area.right - 30;
    if (r.bottom < 0)
        r.bottom = area.bottom - 30;
    // A rectangle that is still empty or inverted after the substitutions gets the default.
    if (r.width() <= 0 || r.height() <= 0)
        return fallback;
    // Shrinks the size to the area first, so the clamp bounds are never inverted. Example: on
    // 0,0,1024,768, "900,100,1300,400" keeps width 400 and moves left to 624, giving
    // 624,100,1024,400.
    int width = std::min(r.width(), area.width());
    int height = std::min(r.height(), area.height());
    int left = std::clamp(r.left, area.left, area.right - width);
    int top = std::clamp(r.top, area.top, area.bottom - height);
    return {left, top, left + width, top + height};
}

std::string windowRectText(const WindowRect& r) {
    return format("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
}

}  // namespace viv::composer
