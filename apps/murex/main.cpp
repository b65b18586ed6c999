// The mail checker. Until its tray window exists it runs its command line
// only: see checker/MurexCommandLine.h.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "checker/MurexCommandLine.h"
#include "crash/CrashReport.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"

int main(int argc, char** argv) {
    viv::crash::installCrashReport("murex_errorlog.txt");
    viv::ignoreSigpipe();
    std::setlocale(LC_ALL, "");
    std::vector<std::string> args(argv + 1, argv + argc);
    return viv::runMurexCommandLine(args, viv::programFolder(), std::cout, std::cerr);
}
