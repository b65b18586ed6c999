/*
 * Picks the data folder once per process by trying an override variable, then the executable's
 * folder if writable, then the XDG data location, and builds file paths from it. Sibling programs
 * are found from the executable's folder instead, which is read again on every call.
 */
#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/Files.h"

namespace viv {

std::string executableFolder() {
    char buf[PATH_MAX];
    // One byte is kept for the terminator, since readlink does not write one; on failure "."
    // stands for the current folder.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = '\0';
    return folderOf(buf);
}

static std::string computeProgramFolder() {
    const char* home = std::getenv("VIVORIZUD_HOME");
    if (home && *home) {
        makeFolders(home, 0700);
        return home;
    }
    std::string exe = executableFolder();
    if (::access(exe.c_str(), W_OK) == 0)
        return exe;
    std::string data;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) {
        data = joinPath(xdg, "vivorizud");
    } else {
        const char* h = std::getenv("HOME");
        data = joinPath(h && *h ? h : "/tmp", ".local/share/vivorizud");
    }
    makeFolders(data, 0700);
    return data;
}

std::string programFolder() {
    static std::once_flag once;
    static std::string folder;
    // call_once makes concurrent first calls wait for one computation; later changes to the
    // environment are never seen.
    std::call_once(once, [] { folder = computeProgramFolder(); });
    return folder;
}

std::string programFile(std::string_view name) {
    return joinPath(programFolder(), name);
}

std::string siblingProgram(std::string_view name) {
    return joinPath(executableFolder(), name);
}

}  // namespace viv
