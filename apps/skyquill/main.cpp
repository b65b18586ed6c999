// skyquill: the composer and local mailbox program. The run is decided once
// from the command line; the runs without a window are handled here, before
// any display is needed.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "composer/CommandLine.h"
#include "composer/Handoff.h"
#include "composer/HeadlessRuns.h"
#include "crash/CrashReport.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"

#ifndef VIV_SKYQUILL_HEADLESS_ONLY
#include <QApplication>

#include "composer/MailboxInstance.h"
#include "platform/InstanceLock.h"
#include "skyquill/lib/SkyquillApp.h"
#endif

#ifndef VIV_SKYQUILL_HEADLESS_ONLY
namespace {

// How long a second mailbox start waits for the first one to listen.
constexpr int kHandOverWaitMs = 5000;

int runWindows(int argc, char** argv, viv::composer::CommandLine cl, const std::string& folder) {
    std::unique_ptr<viv::InstanceLock> mailboxMode;
    if (cl.mode == viv::composer::RunMode::Mailbox) {
        // The running window has another working folder: hand it the whole path.
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(cl.path, ec);
        if (!ec)
            cl.path = absolute.lexically_normal().string();
        // One mailbox window at a time, decided before any window exists.
        mailboxMode = viv::InstanceLock::tryAcquire(viv::composer::kMailboxModeLock);
        if (!mailboxMode) {
            if (viv::composer::handOverMailbox(viv::composer::mailboxOpenSocketPath(), cl.path,
                                               kHandOverWaitMs))
                return 0;
            std::fprintf(stderr, "skyquill: the running mailbox window does not answer; opening another.\n");
        }
    }
    if (cl.hasMailto)
        (void)viv::composer::writeMailtoHandoff(folder, cl.mailtoUrl);
    QApplication app(argc, argv);
    QApplication::setApplicationName("skyquill");
    auto shell = std::make_unique<viv::skyquill::SkyquillApp>(folder);
    if (!shell->start(cl)) {
        std::fprintf(stderr, "skyquill: cannot show %s\n", cl.path.c_str());
        return 1;
    }
    int status = QApplication::exec();
    shell.reset();
    return status;
}

}  // namespace
#endif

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
#ifdef VIV_SKYQUILL_HEADLESS_ONLY
    if (cl.hasMailto)
        (void)viv::composer::writeMailtoHandoff(folder, cl.mailtoUrl);
    std::fprintf(stderr, "skyquill: the windows of this program are not part of this build.\n");
    return 1;
#else
    return runWindows(argc, argv, cl, folder);
#endif
}
