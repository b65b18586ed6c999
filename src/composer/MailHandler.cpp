/*
 * Registers the composer as the mailto handler in two steps: it writes a desktop entry whose Exec
 * line comes from desktopExecLine, then updates mimeapps.list through ProfileFile. A failed step
 * returns its Status at once, so mimeapps.list is only touched after the desktop file was written.
 */
#include "composer/MailHandler.h"

#include <cstdlib>

#include "platform/Files.h"
#include "platform/ProfileFile.h"

namespace viv::composer {

namespace {

// The XDG variable is used only when it holds an absolute path; otherwise $HOME joined with the
// fallback. The result is empty when HOME is unset or relative.
std::string homeFolder(const char* xdgVar, const char* fallback) {
    const char* v = std::getenv(xdgVar);
    if (v && *v == '/')
        return v;
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return {};
    return joinPath(home, fallback);
}

}  // namespace

std::string desktopExecLine(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        unsigned char u = static_cast<unsigned char>(c);
        // A control character or DEL makes the result empty, and registerMailHandler treats that
        // as Malformed.
        if (u < 0x20 || u == 0x7F)
            return {};
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted += "\"";
    std::string out;
    for (char c : quoted) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else
            out.push_back(c);
    }
    // %u is the field code for the URL that is opened.
    return out + " %u";
}

Status registerMailHandler(const std::string& program) {
    std::string exec = desktopExecLine(program);
    if (exec.empty())
        return makeError(0, "The program path cannot be written into a desktop entry.", ErrorKind::Malformed);
    std::string dataHome = homeFolder("XDG_DATA_HOME", ".local/share");
    std::string configHome = homeFolder("XDG_CONFIG_HOME", ".config");
    if (dataHome.empty() || configHome.empty())
        return makeError(0, "No home folder is set.", ErrorKind::LocalFile);
    std::string apps = joinPath(dataHome, "applications");
    // Either folder failing gives the same message, which names only the applications folder.
    if (!makeFolders(apps, 0755) || !makeFolders(configHome, 0700)) {
        return makeError(0, "Could not create " + apps + ".", ErrorKind::LocalFile);
    }
    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Skyquill\n"
        "Comment=Compose and send mail\n"
        "Exec=" +
        exec +
        "\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "MimeType=x-scheme-handler/mailto;\n"
        "Categories=Network;Email;\n";
    Status st = writeFileAtomically(joinPath(apps, kDesktopFileName), entry, 0644);
    if (!st)
        return st;
    ProfileFile mimeapps(joinPath(configHome, "mimeapps.list"));
    // Sets the default, then prepends the entry to Added Associations unless it already appears
    // there as a substring. Example: "other.desktop;" becomes
    // "vivorizud-skyquill.desktop;other.desktop;", and a second run leaves it unchanged.
    st = mimeapps.update([](IniDocument& ini) {
        ini.setString("Default Applications", "x-scheme-handler/mailto", kDesktopFileName);
        std::string added = ini.getString("Added Associations", "x-scheme-handler/mailto");
        if (added.find(kDesktopFileName) == std::string::npos) {
            ini.setString("Added Associations", "x-scheme-handler/mailto",
                          std::string(kDesktopFileName) + ";" + added);
        }
    });
    return st;
}

}  // namespace viv::composer
