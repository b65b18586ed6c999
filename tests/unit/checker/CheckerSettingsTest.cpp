// The SETTING options: defaults, ranges, the forced-off speaker, and the
// keys a first run writes.
#include <gtest/gtest.h>

#include "base/Scramble.h"
#include "checker/CheckerSettings.h"

namespace viv {
namespace {

// Parses the text as a settings document and loads it, so each test states the whole file inline;
// the empty string stands for a file with no keys at all.
CheckerSettings loadText(const std::string& text) {
    return CheckerSettings::load(IniDocument::parse(text));
}

// Nothing is stored, so every field must come out at its default. Window placement and the
// multiple-instance switch are not fields of the loaded settings; they are read straight from a
// document, here an empty IniDocument.
TEST(CheckerSettings, EmptyFileGivesTheDefaults) {
    CheckerSettings s = loadText("");
    EXPECT_TRUE(s.checkAtStart);
    EXPECT_TRUE(s.showWindow);
    EXPECT_FALSE(s.alwaysOnTop);
    EXPECT_FALSE(s.restoreFocus);
    EXPECT_TRUE(s.checkFullScreen);
    EXPECT_TRUE(s.useSound);
    EXPECT_FALSE(s.pcSpeaker);
    EXPECT_EQ(s.mailCheckType, MailCheckType::AllMail);
    EXPECT_FALSE(s.protection);
    EXPECT_FALSE(s.allProtect);
    EXPECT_TRUE(s.loopAlarmSound);
    EXPECT_EQ(s.doubleClickAction, 0);
    EXPECT_FALSE(s.useDefaultViewer);
    EXPECT_FALSE(s.downloadMailbox);
    EXPECT_FALSE(s.deleteFromServer);
    EXPECT_TRUE(s.usePlatformHttp);
    EXPECT_EQ(s.pop3ItemLimit, 50);
    EXPECT_EQ(s.webPageLimit, 2);
    EXPECT_FALSE(s.noInternetCheck);
    EXPECT_TRUE(s.spamFilter);
    EXPECT_EQ(s.spamText, "");
    EXPECT_FALSE(s.deleteSpam);
    EXPECT_FALSE(s.syncClock);
    EXPECT_EQ(s.syncMinutes, 1200);
    EXPECT_EQ(s.timeServer, CheckerSettings::kDefaultTimeServer);
    EXPECT_EQ(CheckerSettings::windowPlacement(IniDocument{}), (WindowPlacement{-1, -1, 469, 362}));
    EXPECT_FALSE(CheckerSettings::allowMultipleInstances(IniDocument{}));
}

// The section is written "[setting]" and keys appear as "checkstart", "SHOWWND" and
// "RestoreFocus", while other tests use "[SETTING]" and "CHECKSTART"; the expectations only hold
// if these are all found despite the different case.
TEST(CheckerSettings, StoredValuesAreRead) {
    CheckerSettings s = loadText(
        "[setting]\ncheckstart=0\nSHOWWND=0\nALWAYSONTOP=1\nRestoreFocus=1\nCheckFullScreen=0\nUSESOUND=0\n"
        "MailCheckType=0\nPROTECTION=1\nALLPROTECT=1\nALARMCONT=0\nDBLCLICK=4\nUSE_OUTLOOK=1\n"
        "DownloadMailbox=1\nDeleteServer=1\nUseMsHttp=0\nPop3ItemLimit=0\nWebPageLimit=5\nNoInetCheck=1\n"
        "SpamFiler=0\nSpamText=loan,win\nDeleteSpam=1\nSYNCCLOCK=1\nSYNCTIME=60\nSNTP=127.0.0.1\n");
    EXPECT_FALSE(s.checkAtStart);
    EXPECT_FALSE(s.showWindow);
    EXPECT_TRUE(s.alwaysOnTop);
    EXPECT_TRUE(s.restoreFocus);
    EXPECT_FALSE(s.checkFullScreen);
    EXPECT_FALSE(s.useSound);
    // A stored 0 gives CountOnly. The cases below map 1 to NewMail, and the default that a first
    // run writes is "2", which loads as AllMail.
    EXPECT_EQ(s.mailCheckType, MailCheckType::CountOnly);
    EXPECT_TRUE(s.protection);
    EXPECT_TRUE(s.allProtect);
    EXPECT_FALSE(s.loopAlarmSound);
    EXPECT_EQ(s.doubleClickAction, 4);
    EXPECT_TRUE(s.useDefaultViewer);
    EXPECT_TRUE(s.downloadMailbox);
    EXPECT_TRUE(s.deleteFromServer);
    EXPECT_FALSE(s.usePlatformHttp);
    EXPECT_EQ(s.pop3ItemLimit, 0);
    EXPECT_EQ(s.webPageLimit, 5);
    EXPECT_TRUE(s.noInternetCheck);
    EXPECT_FALSE(s.spamFilter);
    EXPECT_EQ(s.spamText, "loan,win");
    EXPECT_TRUE(s.deleteSpam);
    EXPECT_TRUE(s.syncClock);
    EXPECT_EQ(s.syncMinutes, 60);
    EXPECT_EQ(s.timeServer, "127.0.0.1");
}

// PCSPEAKER=1 is present in the file, yet load leaves pcSpeaker false.
TEST(CheckerSettings, SpeakerIsForcedOff) {
    EXPECT_FALSE(loadText("[SETTING]\nPCSPEAKER=1\n").pcSpeaker);
}

// Each case pairs one key line with a pointer to the int field it should set, so a single loop
// covers several fields. Bounds differ by key: DBLCLICK keeps 3 (and 4 in the test above) but
// turns 5 into 0. Pop3ItemLimit turns -10 into the default 50, but clamps 99999999999999 to
// 2147483647 rather than falling back. SYNCTIME turns both 0 and -99999999999 into 1200.
TEST(CheckerSettings, OutOfRangeNumbersTakeTheDefault) {
    struct Case {
        const char* line;
        int CheckerSettings::*field;
        int expected;
    };
    const Case cases[] = {
        {"DBLCLICK=5", &CheckerSettings::doubleClickAction, 0},
        {"DBLCLICK=x", &CheckerSettings::doubleClickAction, 0},
        {"DBLCLICK=3", &CheckerSettings::doubleClickAction, 3},
        {"Pop3ItemLimit=-10", &CheckerSettings::pop3ItemLimit, 50},
        {"Pop3ItemLimit=99999999999999", &CheckerSettings::pop3ItemLimit, 2147483647},
        {"Pop3ItemLimit=200", &CheckerSettings::pop3ItemLimit, 200},
        {"WebPageLimit=-1", &CheckerSettings::webPageLimit, 2},
        {"SYNCTIME=0", &CheckerSettings::syncMinutes, 1200},
        {"SYNCTIME=-99999999999", &CheckerSettings::syncMinutes, 1200},
    };
    for (const auto& c : cases) {
        // A fresh file holding only the case's key, so every other field stays at its default and
        // cannot mask the result.
        CheckerSettings s = loadText(std::string("[SETTING]\n") + c.line + "\n");
        // The expression s.*c.field reads the member the case points at. The streamed line names
        // the failing case.
        EXPECT_EQ(s.*c.field, c.expected) << c.line;
    }
    // An empty SNTP value is treated like a missing one and gives the default server.
    EXPECT_EQ(loadText("[SETTING]\nSNTP=\n").timeServer, CheckerSettings::kDefaultTimeServer);
    // Values above 2 and below 0 give AllMail, which is the same as the default.
    const std::pair<const char*, MailCheckType> types[] = {
        {"MailCheckType=3", MailCheckType::AllMail},
        {"MailCheckType=-1", MailCheckType::AllMail},
        {"MailCheckType=1", MailCheckType::NewMail},
        {"MailCheckType=0", MailCheckType::CountOnly},
    };
    for (const auto& [line, expected] : types)
        EXPECT_EQ(loadText(std::string("[SETTING]\n") + line + "\n").mailCheckType, expected) << line;
}

// A width of 0 with a height of -5, or a position and width of 99999999, give back all four
// defaults, not just the bad value replaced. A negative y of -20 is kept as stored.
TEST(CheckerSettings, WindowPlacementBounds) {
    struct Case {
        const char* text;
        WindowPlacement expected;
    };
    const Case cases[] = {
        {"STARTX=10\nSTARTY=-20\nSTARTCX=800\nSTARTCY=600", {10, -20, 800, 600}},
        {"STARTCX=0\nSTARTCY=-5", {-1, -1, 469, 362}},
        {"STARTX=99999999\nSTARTCX=99999999", {-1, -1, 469, 362}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckerSettings::windowPlacement(IniDocument::parse(std::string("[SETTING]\n") + c.text)),
                  c.expected)
            << c.text;
}

// These keys are read from the document each time they are used, not through load. SOUND falls
// back to "notify.wav" inside the given data folder. PASSWORD is stored scrambled, and
// protectionPassword returns the plain "pw".
TEST(CheckerSettings, PerUseKeys) {
    IniDocument ini = IniDocument::parse(
        "[SETTING]\nMAILER=/usr/bin/mailer\nPASSWORD=" + scramblePassword("pw") + "\nALLOWMULTI=1\n");
    EXPECT_EQ(CheckerSettings::soundPath(ini, "/data"), "/data/notify.wav");
    EXPECT_EQ(CheckerSettings::mailerPath(ini), "/usr/bin/mailer");
    EXPECT_EQ(CheckerSettings::protectionPassword(ini), "pw");
    EXPECT_TRUE(CheckerSettings::allowMultipleInstances(ini));
    // Once SOUND is stored, its path is used as is, with the data folder ignored.
    ini.setString("SETTING", "SOUND", "/x/ring.wav");
    EXPECT_EQ(CheckerSettings::soundPath(ini, "/data"), "/x/ring.wav");
}

// The section already holds SHOWWND=0, and addMissingDefaults must keep that value rather than
// overwrite it with the default of 1.
TEST(CheckerSettings, MissingDefaultsAreAddedAndPresentKeysKept) {
    IniDocument ini = IniDocument::parse("[SETTING]\nSHOWWND=0\n");
    CheckerSettings::addMissingDefaults(ini, "/data");
    EXPECT_EQ(ini.getString("SETTING", "SHOWWND"), "0");
    EXPECT_EQ(ini.getString("SETTING", "SOUND"), "/data/notify.wav");
    EXPECT_EQ(ini.getString("SETTING", "MailCheckType"), "2");
    EXPECT_EQ(ini.getString("SETTING", "STARTCX"), "469");
    EXPECT_EQ(ini.getString("SETTING", "PCSPEAKER"), "0");
    EXPECT_EQ(ini.keys("SETTING").size(), 33u);  // every key of the section, once
    // Loading what was written gives the defaults again (SHOWWND as stored).
    CheckerSettings s = CheckerSettings::load(ini);
    EXPECT_FALSE(s.showWindow);
    EXPECT_EQ(s.syncMinutes, 1200);
    EXPECT_EQ(s.timeServer, CheckerSettings::kDefaultTimeServer);
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

// Each row sets the check type and two switches on default settings, then reads which dependent
// options are enabled. CountOnly disables all three even with download on. NewMail with download
// off and protection on allows saving and protect-all but not deleting. AllMail with download on
// allows saving and deleting but not protect-all while protection is off.
TEST(CheckerSettings, OptionControlsEnabled) {
    struct Case {
        MailCheckType mailCheckType;
        bool download, protection;
        bool saveToInbox, deleteAfter, protectAll;
    };
    const Case cases[] = {
        {MailCheckType::CountOnly, true, false, false, false, false},
        {MailCheckType::NewMail, false, true, true, false, true},
        {MailCheckType::AllMail, true, false, true, true, false},
    };
    for (const auto& c : cases) {
        CheckerSettings s;
        s.mailCheckType = c.mailCheckType;
        s.downloadMailbox = c.download;
        s.protection = c.protection;
        // MailCheckType is cast to int so a failure message can print it.
        EXPECT_EQ(s.canSaveToInbox(), c.saveToInbox) << static_cast<int>(c.mailCheckType);
        EXPECT_EQ(s.canDeleteAfterSaving(), c.deleteAfter) << static_cast<int>(c.mailCheckType);
        EXPECT_EQ(s.canProtectAll(), c.protectAll) << static_cast<int>(c.mailCheckType);
    }
}

}  // namespace
}  // namespace viv
