#pragma once
// The checker's options from the SETTING section of the settings file, read
// once at start-up. Option editors change a field and write its key at once;
// SOUND, MAILER and PASSWORD are not kept here but read each time they are
// used, and ALLOWMULTI and the window placement are read where needed.
#include <string>

#include "platform/IniDocument.h"

namespace viv {

// Report window placement (STARTX, STARTY, STARTCX, STARTCY); -1 for x and y
// lets the window system choose.
struct WindowPlacement {
    int x = -1;
    int y = -1;
    int width = 469;
    int height = 362;
    bool operator==(const WindowPlacement&) const = default;
};

// What a check lists; the numbers are the ones "MailCheckType" stores.
enum class MailCheckType : int {
    CountOnly = 0,  // only how many mails there are (identities, no headers)
    NewMail = 1,    // the new mails
    AllMail = 2,    // every mail on the server
};

struct CheckerSettings {
    static constexpr const char* kSection = "SETTING";
    static constexpr const char* kDefaultTimeServer = "pool.ntp.org";

    bool checkAtStart = true;                              // CHECKSTART
    bool showWindow = true;                                // SHOWWND
    bool alwaysOnTop = false;                              // ALWAYSONTOP
    bool restoreFocus = false;                             // RestoreFocus
    bool checkFullScreen = true;                           // CheckFullScreen
    bool useSound = true;                                  // USESOUND
    bool pcSpeaker = false;                                // PCSPEAKER: no speaker port here, always off
    MailCheckType mailCheckType = MailCheckType::AllMail;  // MailCheckType
    bool protection = false;                               // PROTECTION
    bool allProtect = false;                               // ALLPROTECT
    bool loopAlarmSound = true;                            // ALARMCONT
    int doubleClickAction = 0;                             // DBLCLICK 0..4
    bool useDefaultViewer = false;                         // USE_OUTLOOK
    bool downloadMailbox = false;                          // DownloadMailbox
    bool deleteFromServer = false;                         // DeleteServer
    bool usePlatformHttp = true;                           // UseMsHttp
    int pop3ItemLimit = 50;                                // Pop3ItemLimit, 0 = no limit
    int webPageLimit = 2;                                  // WebPageLimit, 0 = no limit
    bool noInternetCheck = false;                          // NoInetCheck
    bool spamFilter = true;                                // SpamFiler
    std::string spamText;                                  // SpamText: comma-separated subject words
    bool deleteSpam = false;                               // DeleteSpam
    bool syncClock = false;                                // SYNCCLOCK
    int syncMinutes = 1200;                                // SYNCTIME
    std::string timeServer = kDefaultTimeServer;           // SNTP

    // Which option controls are usable: saving to the inbox needs a mode
    // that fetches mails (MailCheckType not 0); deleting after saving also
    // needs saving on; protecting the list and settings needs the
    // protection password on.
    bool canSaveToInbox() const { return mailCheckType != MailCheckType::CountOnly; }
    bool canDeleteAfterSaving() const { return canSaveToInbox() && downloadMailbox; }
    bool canProtectAll() const { return protection; }

    // The options stored in `ini`. A missing key, or a number outside the
    // range its option allows, gives the default; flags are on when non-zero.
    static CheckerSettings load(const IniDocument& ini);

    // Adds every SETTING key that `ini` lacks with its default (SOUND being
    // notify.wav in programFolder), so a first run leaves a file to edit.
    // Keys already present are left alone.
    static void addMissingDefaults(IniDocument& ini, const std::string& programFolder);

    // Read each time they are used. SOUND defaults to notify.wav in the
    // program folder; PASSWORD is returned unscrambled.
    static std::string soundPath(const IniDocument& ini, const std::string& programFolder);
    static std::string mailerPath(const IniDocument& ini);
    static std::string protectionPassword(const IniDocument& ini);
    static bool allowMultipleInstances(const IniDocument& ini);
    // Sizes that are not positive or are implausibly large give the defaults.
    static WindowPlacement windowPlacement(const IniDocument& ini);
    // Writes the four placement keys.
    static void storeWindowPlacement(IniDocument& ini, const WindowPlacement& window);
};

}  // namespace viv
