// skyquill: the composer and local mailbox program. The run is decided once
// from the command line; the runs without a window are handled here.
#include <cstdio>
#include <string>
#include <vector>

#include "composer/CommandLine.h"
#include "composer/Handoff.h"
#include "composer/HeadlessRuns.h"
#include "crash/CrashReport.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"

int main(int argc, char** argv) {
    viv::crash::installCrashReport("skyquill_errorlog.txt");
    viv::ignoreSigpipe();
    std::vector<std::string> args(argv + 1, argv + argc);
    viv::composer::CommandLine cl = viv::composer::parseCommandLine(args);
    std::string folder = viv::programFolder();
    switch (cl.mode) {
        case viv::composer::RunMode::Banner:
            viv::composer::runBanner(folder);
            return 0;
        case viv::composer::RunMode::UpdateMailbox: {
            viv::composer::UpdateMailboxResult r = viv::composer::runUpdateMailbox(folder);
            std::fputs(r.err.c_str(), stderr);
            return r.exitCode;
        }
        case viv::composer::RunMode::Send: {
            viv::composer::HeadlessSendResult r = viv::composer::runHeadlessSend(cl, folder, 0);
            std::fputs(r.out.c_str(), stdout);
            std::fputs(r.err.c_str(), stderr);
            return r.exitCode;
        }
        case viv::composer::RunMode::Exit:
            return 0;
        default:
            break;
    }
    if (cl.hasMailto)
        (void)viv::composer::writeMailtoHandoff(folder, cl.mailtoUrl);
    std::fprintf(stderr, "skyquill: the windows of this program are not part of this build.\n");
    return 1;
}
