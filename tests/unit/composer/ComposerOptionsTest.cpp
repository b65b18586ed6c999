/*
 * Tests the composer options: how the SSL switch moves the port, when sending still needs
 * settings, and how settings are saved to and loaded from the profile file. Saving takes the
 * settings both as loaded and as edited, and only keys whose values differ are written. Other keys
 * in the file are left alone, even ones another program changed in the meantime. The password is
 * stored only in scrambled form under PASSWD, and clearing it removes that key.
 */
#include <gtest/gtest.h>

#include "base/Scramble.h"
#include "composer/ComposerOptions.h"
#include "testing/TempDir.h"

namespace viv::composer {
namespace {

// Only 25 and 465 trade places. Any other port, such as 587 or 2525, stays the same whichever way
// the switch goes.
TEST(ComposerOptions, SslSwitchMovesOnlyTheStandardPorts) {
    const struct {
        int port;
        bool on;
        int want;
    } cases[] = {
        {25, true, 465},  {465, false, 25},  {25, false, 25},    {465, true, 465},
        {587, true, 587}, {587, false, 587}, {2525, true, 2525},
    };
    for (const auto& c : cases) EXPECT_EQ(portAfterSslSwitch(c.port, c.on), c.want) << c.port << " " << c.on;
}

// needsOptions is false only when both the SMTP server and the sender address are non-empty.
TEST(ComposerOptions, SendNeedsAServerAndASenderAddress) {
    const struct {
        const char* smtp;
        const char* email;
        bool want;
    } cases[] = {
        {"", "", true},
        {"smtp.example.org", "", true},
        {"", "me@example.org", true},
        {"smtp.example.org", "me@example.org", false},
    };
    for (const auto& c : cases) {
        ComposerSettings s;
        s.smtp = c.smtp;
        s.email = c.email;
        EXPECT_EQ(needsOptions(s), c.want) << c.smtp << "/" << c.email;
    }
}

// Sets each settings field so that the round trip covers every key that is written and read back.
// The password includes non-ASCII bytes and a space, so scrambling must keep them.
ComposerSettings everyKeyChanged() {
    ComposerSettings s;
    s.smtp = "smtp.example.org";
    s.name = "Jo Sender";
    s.email = "jo@example.org";
    s.port = 465;
    s.useLogin = true;
    s.loginName = "jo";
    s.password = "p\xc3\xa4ss word";
    s.useSsl = true;
    s.saveMail = false;
    s.gdiFont = true;
    s.signature = true;
    s.acceptCert = true;
    return s;
}

TEST(ComposerOptions, RoundTripThroughTheFileWithThePasswordScrambled) {
    TempDir dir;
    ProfileFile file(dir.file("skyquill.ini"));
    // Loading from a file that does not exist yet gives the settings that serve as the unchanged
    // side of the comparison.
    ComposerSettings current = loadComposerSettings(file);
    ComposerSettings edited = everyKeyChanged();
    ASSERT_TRUE(saveComposerOptions(file, current, edited));

    ComposerSettings back = loadComposerSettings(file);
    EXPECT_EQ(back.smtp, edited.smtp);
    EXPECT_EQ(back.name, edited.name);
    EXPECT_EQ(back.email, edited.email);
    EXPECT_EQ(back.port, edited.port);
    EXPECT_EQ(back.useLogin, edited.useLogin);
    EXPECT_EQ(back.loginName, edited.loginName);
    EXPECT_EQ(back.password, edited.password);
    EXPECT_EQ(back.useSsl, edited.useSsl);
    EXPECT_EQ(back.saveMail, edited.saveMail);
    EXPECT_EQ(back.gdiFont, edited.gdiFont);
    EXPECT_EQ(back.signature, edited.signature);
    EXPECT_EQ(back.acceptCert, edited.acceptCert);

    std::string onDisk = dir.read("skyquill.ini");
    EXPECT_NE(onDisk.find("PASSWD=" + scramblePassword(edited.password)), std::string::npos) << onDisk;
    // Searching for the plain password confirms that only its scrambled form is stored.
    EXPECT_EQ(onDisk.find(edited.password), std::string::npos) << "the plain password never reaches the file";

    // An empty password takes PASSWD away.
    ComposerSettings cleared = back;
    cleared.password.clear();
    ASSERT_TRUE(saveComposerOptions(file, back, cleared));
    EXPECT_EQ(dir.read("skyquill.ini").find("PASSWD"), std::string::npos);
    EXPECT_EQ(loadComposerSettings(file).password, "");
}

TEST(ComposerOptions, OnlyChangedValuesAreWritten) {
    TempDir dir;
    dir.write("skyquill.ini", "[SETTING]\nSMTP=old.example.org\nNAME=Old\nLASTPATH=/home/jo\n");
    ProfileFile file(dir.file("skyquill.ini"));
    // current is taken before the outside write, so NAME counts as unedited and the newer value on
    // disk survives the save.
    ComposerSettings current = loadComposerSettings(file);
    // Another program changes NAME while the dialog is open.
    ASSERT_TRUE(file.writeString("SETTING", "NAME", std::string_view("Changed elsewhere")));
    ComposerSettings edited = current;
    edited.smtp = "new.example.org";
    ASSERT_TRUE(saveComposerOptions(file, current, edited));
    std::string onDisk = dir.read("skyquill.ini");
    EXPECT_NE(onDisk.find("SMTP=new.example.org"), std::string::npos);
    EXPECT_NE(onDisk.find("NAME=Changed elsewhere"), std::string::npos);
    EXPECT_NE(onDisk.find("LASTPATH=/home/jo"), std::string::npos);
    // None of these keys was in the file or edited, so a save that writes only differences must
    // not add them. SaveMail is spelled in mixed case, as in the file.
    for (const char* unchanged : {"PORT", "USELOGIN", "SaveMail", "USESSL", "PASSWD", "SIGNATURE"})
        EXPECT_EQ(onDisk.find(unchanged), std::string::npos) << unchanged;
}

}  // namespace
}  // namespace viv::composer
