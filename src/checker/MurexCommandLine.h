#pragma once
// The checker program's command line, apart from the program's windows: it
// parses the arguments and runs the modes that need no tray. main() only
// prepares the process and calls runMurexCommandLine.
#include <ostream>
#include <string>
#include <vector>

#include "base/Result.h"

namespace viv {

struct MurexCommand {
    enum class Mode {
        CheckAll,  // one check of every account whose CHECK is on, as --check-once
        Show,      // "--list": load settings and accounts and list what was loaded
        Help,      // print the usage text
    };
    Mode mode = Mode::CheckAll;
    // "/winstartup": started with the desktop session rather than by the user.
    bool sessionStart = false;
};

// Exit statuses of the program.
inline constexpr int kMurexExitOk = 0;
inline constexpr int kMurexExitUsage = 2;

// The command the arguments (without the program name) ask for; an error
// holding the reason for an unknown option or a stray argument.
Result<MurexCommand> parseMurexArguments(const std::vector<std::string>& args);

// The usage text, ending with a newline.
std::string murexUsage();

// Runs the command line with data files in `programFolder`. On a first run
// (no murex.ini yet) the SETTING keys are written with their defaults so the
// user has a file to edit (said on `err`). With no mode argument (or only
// "/winstartup") every account whose CHECK is on is checked once, exactly as
// "--check-once" does, until the tray program takes over. "--list" prints the settings file, one line per
// account ("<KIND> <name> server=<server> interval=<minutes> check=<0|1>",
// control characters blanked) and the number of accounts. Returns the exit
// status: 0, 1 when a check failed, or 2 for a usage error (reason and usage
// on `err`) or a settings file that exists but cannot be read (reason on
// `err`).
int runMurexCommandLine(const std::vector<std::string>& args, const std::string& programFolder,
                        std::ostream& out, std::ostream& err);

}  // namespace viv
