#pragma once
// Where the programs keep their data files and find each other.
#include <string>
#include <string_view>

namespace viv {

// Folder of the running executable (from /proc/self/exe); both programs are
// built into one folder, so each finds the other here.
std::string executableFolder();

// Folder for every data file (settings, uidl.ini, rule/, mailboxes, address
// book, downloads, crash reports): $VIVORIZUD_HOME when set, else the
// executable's folder when writable, else $XDG_DATA_HOME/vivorizud (or
// ~/.local/share/vivorizud). Created on first use. Computed once per process.
std::string programFolder();

// programFolder() + "/" + name.
std::string programFile(std::string_view name);

// Path of a sibling program ("murex", "skyquill") next to the running executable.
std::string siblingProgram(std::string_view name);

}  // namespace viv
