/*
 * Turns the SETTING section into a CheckerSettings value and back. load reads each option through
 * flag or ranged, falling back to the struct's own member defaults. addMissingDefaults writes
 * those same defaults for keys the file lacks. SOUND, MAILER, PASSWORD, ALLOWMULTI and the window
 * placement are read on demand by separate static calls instead of being held in the struct. The
 * placement is range-checked when read but written as given.
 */
#include "checker/CheckerSettings.h"

#include <climits>

#include "base/Scramble.h"
#include "platform/Files.h"

namespace viv {

namespace {

constexpr const char* S = CheckerSettings::kSection;

// A number from the file when it lies in lo..hi, else the default.
int ranged(const IniDocument& ini, const char* key, int def, int lo, int hi) {
    // An out-of-range number falls back to the default rather than being clamped: with lo 1, a
    // stored SYNCTIME of 0 or -5 gives 1200, not 1.
    int v = ini.getInt(S, key, def);
    return v >= lo && v <= hi ? v : def;
}

bool flag(const IniDocument& ini, const char* key, bool def) {
    // The default goes in as 1 or 0, so a missing key keeps it; any non-zero stored number, such
    // as 2 or -1, reads as on.
    return ini.getInt(S, key, def ? 1 : 0) != 0;
}

// Window coordinates beyond this are not a screen position.
constexpr int kMaxCoordinate = 100000;

}  // namespace

CheckerSettings CheckerSettings::load(const IniDocument& ini) {
    CheckerSettings s;
    s.checkAtStart = flag(ini, "CHECKSTART", s.checkAtStart);
    s.showWindow = flag(ini, "SHOWWND", s.showWindow);
    s.alwaysOnTop = flag(ini, "ALWAYSONTOP", s.alwaysOnTop);
    s.restoreFocus = flag(ini, "RestoreFocus", s.restoreFocus);
    s.checkFullScreen = flag(ini, "CheckFullScreen", s.checkFullScreen);
    s.useSound = flag(ini, "USESOUND", s.useSound);
    // There is no speaker port to drive here, so the option stays off
    // whatever the file says.
    s.pcSpeaker = false;
    // The range check runs before the cast, so only the enum's values 0..2 reach mailCheckType; a
    // stored 3 gives the default AllMail.
    s.mailCheckType =
        static_cast<MailCheckType>(ranged(ini, "MailCheckType", static_cast<int>(s.mailCheckType), 0, 2));
    s.protection = flag(ini, "PROTECTION", s.protection);
    s.allProtect = flag(ini, "ALLPROTECT", s.allProtect);
    s.loopAlarmSound = flag(ini, "ALARMCONT", s.loopAlarmSound);
    s.doubleClickAction = ranged(ini, "DBLCLICK", s.doubleClickAction, 0, 4);
    s.useDefaultViewer = flag(ini, "USE_OUTLOOK", s.useDefaultViewer);
    s.downloadMailbox = flag(ini, "DownloadMailbox", s.downloadMailbox);
    s.deleteFromServer = flag(ini, "DeleteServer", s.deleteFromServer);
    s.usePlatformHttp = flag(ini, "UseMsHttp", s.usePlatformHttp);
    // Negative limits fall back to the defaults 50 and 2; zero passes and means no limit.
    s.pop3ItemLimit = ranged(ini, "Pop3ItemLimit", s.pop3ItemLimit, 0, INT_MAX);
    s.webPageLimit = ranged(ini, "WebPageLimit", s.webPageLimit, 0, INT_MAX);
    s.noInternetCheck = flag(ini, "NoInetCheck", s.noInternetCheck);
    s.spamFilter = flag(ini, "SpamFiler", s.spamFilter);
    s.spamText = ini.getString(S, "SpamText");
    s.deleteSpam = flag(ini, "DeleteSpam", s.deleteSpam);
    s.syncClock = flag(ini, "SYNCCLOCK", s.syncClock);
    s.syncMinutes = ranged(ini, "SYNCTIME", s.syncMinutes, 1, INT_MAX);
    s.timeServer = ini.getString(S, "SNTP", kDefaultTimeServer);
    // An SNTP key that is present but empty would leave timeServer empty; this puts the default
    // server in its place.
    if (s.timeServer.empty())
        s.timeServer = kDefaultTimeServer;
    return s;
}

void CheckerSettings::addMissingDefaults(IniDocument& ini, const std::string& programFolder) {
    // Default-constructed values supply every written default, so they match what load falls back
    // to.
    const CheckerSettings d;
    const WindowPlacement w;
    // std::to_string of a bool promotes it to int, so flags are written as 1 or 0, the form flag
    // reads back; PCSPEAKER is written as 0 outright, as load forces it off.
    const std::pair<const char*, std::string> keys[] = {
        {"CHECKSTART", std::to_string(d.checkAtStart)},
        {"SHOWWND", std::to_string(d.showWindow)},
        {"ALWAYSONTOP", std::to_string(d.alwaysOnTop)},
        {"RestoreFocus", std::to_string(d.restoreFocus)},
        {"CheckFullScreen", std::to_string(d.checkFullScreen)},
        {"USESOUND", std::to_string(d.useSound)},
        {"SOUND", joinPath(programFolder, "notify.wav")},
        {"PCSPEAKER", "0"},
        {"MailCheckType", std::to_string(static_cast<int>(d.mailCheckType))},
        {"PROTECTION", std::to_string(d.protection)},
        {"PASSWORD", ""},
        {"ALLPROTECT", std::to_string(d.allProtect)},
        {"ALARMCONT", std::to_string(d.loopAlarmSound)},
        {"DBLCLICK", std::to_string(d.doubleClickAction)},
        {"MAILER", ""},
        {"USE_OUTLOOK", std::to_string(d.useDefaultViewer)},
        {"ALLOWMULTI", "0"},
        {"DownloadMailbox", std::to_string(d.downloadMailbox)},
        {"DeleteServer", std::to_string(d.deleteFromServer)},
        {"UseMsHttp", std::to_string(d.usePlatformHttp)},
        {"Pop3ItemLimit", std::to_string(d.pop3ItemLimit)},
        {"WebPageLimit", std::to_string(d.webPageLimit)},
        {"NoInetCheck", std::to_string(d.noInternetCheck)},
        {"SpamFiler", std::to_string(d.spamFilter)},
        {"SpamText", d.spamText},
        {"DeleteSpam", std::to_string(d.deleteSpam)},
        {"SYNCCLOCK", std::to_string(d.syncClock)},
        {"SYNCTIME", std::to_string(d.syncMinutes)},
        {"SNTP", d.timeServer},
        {"STARTX", std::to_string(w.x)},
        {"STARTY", std::to_string(w.y)},
        {"STARTCX", std::to_string(w.width)},
        {"STARTCY", std::to_string(w.height)},
    };
    // Only absent keys are written, so a user's value stays in the file, even one that load would
    // reject.
    for (const auto& [key, value] : keys)
        if (!ini.hasKey(S, key))
            ini.setString(S, key, value);
}

std::string CheckerSettings::soundPath(const IniDocument& ini, const std::string& programFolder) {
    // A missing SOUND gives notify.wav in the program folder, the same path addMissingDefaults
    // writes.
    return ini.getString(S, "SOUND", joinPath(programFolder, "notify.wav"));
}

std::string CheckerSettings::mailerPath(const IniDocument& ini) {
    return ini.getString(S, "MAILER");
}

std::string CheckerSettings::protectionPassword(const IniDocument& ini) {
    return unscramblePassword(ini.getString(S, "PASSWORD"));
}

bool CheckerSettings::allowMultipleInstances(const IniDocument& ini) {
    return flag(ini, "ALLOWMULTI", false);
}

WindowPlacement CheckerSettings::windowPlacement(const IniDocument& ini) {
    WindowPlacement w;
    // Coordinates may be as low as -100000. A value past the range, or a STARTCX or STARTCY of 0,
    // gives that field's default; for example, width 0 reads as 469.
    w.x = ranged(ini, "STARTX", w.x, -kMaxCoordinate, kMaxCoordinate);
    w.y = ranged(ini, "STARTY", w.y, -kMaxCoordinate, kMaxCoordinate);
    w.width = ranged(ini, "STARTCX", w.width, 1, kMaxCoordinate);
    w.height = ranged(ini, "STARTCY", w.height, 1, kMaxCoordinate);
    return w;
}

void CheckerSettings::storeWindowPlacement(IniDocument& ini, const WindowPlacement& window) {
    // Nothing is range-checked here; windowPlacement filters the values when they are read back.
    ini.setInt(S, "STARTX", window.x);
    ini.setInt(S, "STARTY", window.y);
    ini.setInt(S, "STARTCX", window.width);
    ini.setInt(S, "STARTCY", window.height);
}

}  // namespace viv
