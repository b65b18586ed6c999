/*
 * Loads the [SETTING] section into a ComposerSettings, with a default for each absent key. As a
 * side effect, an older plain PASSWORD key is moved to the scrambled PASSWD key.
 */
#include "composer/ComposerSettings.h"

#include "base/Scramble.h"

namespace viv::composer {

ComposerSettings loadComposerSettings(ProfileFile& settings) {
    IniDocument ini = settings.read();
    const char* s = "SETTING";
    ComposerSettings c;
    c.smtp = ini.getString(s, "SMTP");
    c.name = ini.getString(s, "NAME");
    c.email = ini.getString(s, "EMAIL");
    c.port = ini.getInt(s, "PORT", 25);
    c.useLogin = ini.getInt(s, "USELOGIN", 0) != 0;
    c.loginName = ini.getString(s, "LOGINNAME");
    c.useSsl = ini.getInt(s, "USESSL", 0) != 0;
    // SaveMail is the only flag that defaults to on.
    c.saveMail = ini.getInt(s, "SaveMail", 1) != 0;
    c.gdiFont = ini.getInt(s, "GDIFONT", 0) != 0;
    c.signature = ini.getInt(s, "SIGNATURE", 0) != 0;
    c.acceptCert = ini.getInt(s, "ACCEPTCERT", 0) != 0;
    std::string plain = ini.getString(s, "PASSWORD");
    if (!plain.empty()) {
        c.password = plain;
        std::string scrambled = scramblePassword(plain);
        (void)settings.update([&](IniDocument& doc) {
            doc.setString(s, "PASSWD", scrambled);
            doc.setString(s, "PASSWORD", "");
        });
    } else {
        // PASSWD is read only when PASSWORD is empty, so a plain PASSWORD wins when both keys are
        // set.
        std::string stored = ini.getString(s, "PASSWD");
        if (!stored.empty())
            c.password = unscramblePassword(stored);
    }
    return c;
}

}  // namespace viv::composer
