#pragma once
// The crash report of both programs. When a fault escapes everything else
// (a fatal signal or an uncaught C++ exception), a plain-text report is
// written to the program folder and the system's own handling then goes on
// (the signal's default action: the process ends as it would have).
#include <string_view>

namespace viv::crash {

// Installs the report for this process, writing reportFileName
// ("murex_errorlog.txt", "skyquill_errorlog.txt") in the program folder.
// Everything the handler needs (paths, program and user name, system text,
// time-zone offset) is computed here; the handler itself only uses
// async-signal-safe calls, on an alternate signal stack. Call first thing in
// main(). False when the handlers could not be set up.
bool installCrashReport(std::string_view reportFileName);

// The same with the report in an explicit folder.
bool installCrashReport(std::string_view reportFileName, std::string_view folder);

// Gives the calling thread its own alternate signal stack, so that a stack
// overflow on that thread is reported as well (the installing thread gets one
// from installCrashReport).
bool prepareThreadForCrashReport();

}  // namespace viv::crash
