// The mail checker. With no argument (or "/winstartup") it is the tray
// program; "--check-once", "--list" and "--help" run the command line without
// any window or display (see checker/MurexCommandLine.h).
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "checker/MurexCommandLine.h"
#include "crash/CrashReport.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"

#ifndef VIV_MUREX_COMMAND_LINE_ONLY
#include <QApplication>
#include <QMessageBox>

#include "checker/AccountStore.h"
#include "checker/CheckerSettings.h"
#include "murex/lib/IconSet.h"
#include "murex/lib/TrayProgram.h"
#include "platform/InstanceLock.h"
#include "platform/ProfileFile.h"
#include "qtsupport/ChildReaper.h"
#include "qtsupport/StopSignals.h"
#endif

namespace {

// Options ("--check-once", "--list", "--help", and any other "-" word, which
// the command line reports as a usage error) run without windows; anything
// else is the tray program, as the desktop session starts it.
bool wantsTray(const std::vector<std::string>& args) {
    return args.empty() || args[0].empty() || args[0][0] != '-';
}

bool displayReachable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return true;
    }
    return false;
}

#ifndef VIV_MUREX_COMMAND_LINE_ONLY
int runTray(int argc, char** argv, const std::vector<std::string>& args) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Vivorizud"));
    QApplication::setWindowIcon(viv::murex::IconSet::program());

    const std::string folder = viv::programFolder();
    // One instance, decided before any window or tray icon exists.
    viv::IniDocument ini = viv::ProfileFile(viv::accountFilesIn(folder).settings).read();
    std::unique_ptr<viv::InstanceLock> lock = viv::InstanceLock::tryAcquire("MUTEX_VIVORIZUD");
    if (!lock && !viv::CheckerSettings::allowMultipleInstances(ini)) {
        std::cerr << "murex: Another instance already exists!\n";
        QMessageBox::critical(nullptr, QStringLiteral("Vivorizud"),
                              QStringLiteral("Another instance already exists!"));
        return 1;
    }

    viv::murex::TrayProgramSetup setup;
    setup.folder = folder;
    setup.composerProgram = viv::siblingProgram("skyquill");
    setup.startedAtLogon = args.size() == 1 && args[0] == "/winstartup";
    viv::murex::TrayProgram program(std::move(setup));
    viv::gui::StopSignals stopSignals;
    viv::gui::ChildReaper reaper;

    auto exitProgram = [&program] {
        if (!program.shutDown()) {
            // The worker is stuck in a job that ignores the stop flag; the
            // settings are saved, so the process may end here and now.
            std::fflush(nullptr);
            ::_exit(0);
        }
        QApplication::quit();
    };
    // Queued: Exit comes from inside a menu's or a signal's handler.
    QObject::connect(&program, &viv::murex::TrayProgram::exitRequested, &app, exitProgram,
                     Qt::QueuedConnection);
    QObject::connect(&stopSignals, &viv::gui::StopSignals::stopRequested, &app, exitProgram,
                     Qt::QueuedConnection);
    program.start();
    QApplication::exec();
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    viv::crash::installCrashReport("murex_errorlog.txt");
    viv::ignoreSigpipe();
    std::setlocale(LC_ALL, "");
    std::vector<std::string> args(argv + 1, argv + argc);
#ifndef VIV_MUREX_COMMAND_LINE_ONLY
    if (wantsTray(args)) {
        if (displayReachable())
            return runTray(argc, argv, args);
        // No desktop to put a tray icon on (a script, a server): check once.
        std::cerr << "murex: no display; checking every account once\n";
        std::vector<std::string> filtered;
        for (const std::string& a : args) {
            if (a == "/winstartup")
                filtered.push_back(a);
        }
        args = filtered;
    }
#else
    (void)wantsTray;
    (void)displayReachable;
#endif
    return viv::runMurexCommandLine(args, viv::programFolder(), std::cout, std::cerr);
}
