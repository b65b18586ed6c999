/*
 * Parses the checker's command line and runs the modes that need no tray. "--help" prints the
 * usage and "--list" prints the settings and accounts. A bare run or "/winstartup" checks all
 * accounts through runCheckOnce, just as "--check-once" does. Before listing or checking all
 * accounts, a missing settings file is first created with default options.
 */
#include "checker/MurexCommandLine.h"

#include "base/Strings.h"
#include "checker/AccountStore.h"
#include "checker/CheckOnce.h"
#include "checker/CheckerSettings.h"
#include "platform/Files.h"

namespace viv {

namespace {

// Writes the default options when the settings file does not exist yet.
// Returns whether it was created.
bool createDefaultSettings(ProfileFile& settings, const std::string& programFolder, std::ostream& err) {
    // An existing file is never rewritten, even one that cannot be read.
    if (fileExists(settings.path()))
        return false;
    // If the write fails, the reason goes to `err` and false is returned, so the caller goes on as
    // though nothing was created.
    Status s =
        settings.update([&](IniDocument& ini) { CheckerSettings::addMissingDefaults(ini, programFolder); });
    if (!s.ok()) {
        err << "murex: cannot create " << settings.path() << ": " << s.error().text << "\n";
        return false;
    }
    return true;
}

void printAccounts(const AccountList& list, std::ostream& out) {
    for (size_t i = 0; i < list.size(); ++i) {
        const MailAccount& a = list.at(i);
        // Names and servers go through blankControls, so a stored control character cannot break
        // the one-line-per-account format.
        out << accountSectionName(a.kind) << ' ' << blankControls(a.name)
            << " server=" << blankControls(a.server) << " interval=" << a.intervalMinutes
            << " check=" << (a.checkEnabled ? 1 : 0) << '\n';
    }
    out << "accounts: " << list.size() << '\n';
}

int show(const std::string& programFolder, std::ostream& out, std::ostream& err) {
    AccountFiles files = accountFilesIn(programFolder);
    ProfileFile settings(files.settings);
    bool created = createDefaultSettings(settings, programFolder, err);
    // A file that is there but cannot be read would list as no account at
    // all: say why instead, as a check does.
    if (fileExists(files.settings)) {
        // The read is limited to ProfileFile::kMaxBytes. A file that is too large or unreadable
        // ends the run with the usage status 2.
        auto readable = readWholeFile(files.settings, ProfileFile::kMaxBytes);
        if (!readable) {
            err << "murex: cannot read " << blankControls(files.settings) << ": " << readable.error().text
                << '\n';
            return kMurexExitUsage;
        }
    }
    IniDocument ini = settings.read();
    CheckerSettings options = CheckerSettings::load(ini);
    // The webmail types come from the rule files, which this mode does not
    // read: webmail accounts are listed with their stored type name.
    AccountList list;
    loadAccounts(ini, {}, list);
    out << "settings: " << blankControls(files.settings) << (created ? " (created with defaults)" : "")
        << '\n';
    // The display type is printed as its enum number.
    out << "mail display: " << static_cast<int>(options.mailCheckType)
        << ", check at start: " << (options.checkAtStart ? 1 : 0) << '\n';
    printAccounts(list, out);
    return kMurexExitOk;
}

}  // namespace

Result<MurexCommand> parseMurexArguments(const std::vector<std::string>& args) {
    MurexCommand cmd;
    for (const auto& a : args) {
        // Only "/winstartup" is compared without regard to case; the other options must match
        // exactly. It sets sessionStart without changing the mode.
        if (iequals(a, "/winstartup")) {
            cmd.sessionStart = true;
        } else if (a == "--list") {
            // The last mode option wins: "--help --list" lists the accounts.
            cmd.mode = MurexCommand::Mode::Show;
        } else if (a == "--help" || a == "-h") {
            cmd.mode = MurexCommand::Mode::Help;
        } else {
            // The first unrecognised argument ends the parse, shown with its control characters
            // blanked.
            return makeError(kMurexExitUsage, "unknown argument: " + blankControls(a), ErrorKind::Malformed);
        }
    }
    return cmd;
}

std::string murexUsage() {
    return "usage: murex [/winstartup]\n"
           "       murex --check-once [MAILBOX ...]\n"
           "       murex --list\n"
           "       murex --help\n"
           "Loads the settings and accounts from murex.ini in the program folder\n"
           "(VIVORIZUD_HOME when set). With no option it checks every account once;\n"
           "--check-once checks the named ones; --list lists the accounts.\n";
}

int runMurexCommandLine(const std::vector<std::string>& args, const std::string& programFolder,
                        std::ostream& out, std::ostream& err) {
    // "--check-once" counts only as the first argument. Everything after it goes to runCheckOnce
    // unparsed, and the settings file is not created on this path.
    if (!args.empty() && args[0] == "--check-once")
        return runCheckOnce(std::vector<std::string>(args.begin() + 1, args.end()), programFolder, out, err);
    auto cmd = parseMurexArguments(args);
    if (!cmd) {
        err << "murex: " << cmd.error().text << '\n' << murexUsage();
        return kMurexExitUsage;
    }
    switch (cmd->mode) {
        case MurexCommand::Mode::Help:
            out << murexUsage();
            return kMurexExitOk;
        case MurexCommand::Mode::Show:
            return show(programFolder, out, err);
        // Falls through to the check below.
        case MurexCommand::Mode::CheckAll:
            break;
    }
    ProfileFile settings(accountFilesIn(programFolder).settings);
    if (createDefaultSettings(settings, programFolder, err))
        err << "murex: " << blankControls(settings.path()) << " (created with defaults)\n";
    // An empty name list, as for a bare "--check-once".
    return runCheckOnce({}, programFolder, out, err);
}

}  // namespace viv
