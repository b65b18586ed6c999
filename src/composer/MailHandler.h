#pragma once
// Making the composer the desktop's handler of mailto links: a per-user
// desktop entry and the default-application setting for
// x-scheme-handler/mailto.
#include <string>

#include "base/Result.h"

namespace viv::composer {

inline constexpr const char* kDesktopFileName = "vivorizud-skyquill.desktop";
inline constexpr const char* kHandlerRegistered = "Registered as default mail handler.";

// The Exec value for a program path: the path quoted (with \ " ` $ escaped
// inside the quotes, then every backslash doubled for the desktop-entry
// string, and % written as %%), followed by " %u". Empty for a path with
// control characters, which no desktop entry can hold.
std::string desktopExecLine(const std::string& program);

// Writes "<data home>/applications/vivorizud-skyquill.desktop" (data home:
// $XDG_DATA_HOME, else ~/.local/share) and sets it as the default
// application of x-scheme-handler/mailto in "<config home>/mimeapps.list"
// ($XDG_CONFIG_HOME, else ~/.config), both written atomically. Succeeds only
// when every step did; the caller then shows kHandlerRegistered.
Status registerMailHandler(const std::string& program);

}  // namespace viv::composer
