/*
 * Implements the Options dialog's rules: the SSL port swap, the check that sending needs a server
 * and an address, and saving. saveComposerOptions compares the edited settings with the loaded
 * ones and, inside one ProfileFile update, writes only the keys whose values changed. Every other
 * key is left as the file holds it at that moment.
 */
#include "composer/ComposerOptions.h"

#include "base/Scramble.h"

namespace viv::composer {

int portAfterSslSwitch(int port, bool sslOn) {
    // Port 25 with SSL switched on gives 465; port 587 stays 587 either way.
    if (sslOn && port == kPlainSmtpPort)
        return kSslSmtpPort;
    if (!sslOn && port == kSslSmtpPort)
        return kPlainSmtpPort;
    return port;
}

bool needsOptions(const ComposerSettings& settings) {
    return settings.smtp.empty() || settings.email.empty();
}

Status saveComposerOptions(ProfileFile& file, const ComposerSettings& current,
                           const ComposerSettings& edited) {
    const char* s = "SETTING";
    return file.update([&](IniDocument& ini) {
        // A value the dialog did not change is not written, so anything another program wrote to
        // that key after loading survives.
        auto text = [&](const char* key, const std::string& was, const std::string& now) {
            if (was != now)
                ini.setString(s, key, now);
        };
        // The bool fields arrive here as int, so they are stored as 0 or 1.
        auto number = [&](const char* key, int was, int now) {
            if (was != now)
                ini.setInt(s, key, now);
        };
        text("NAME", current.name, edited.name);
        text("EMAIL", current.email, edited.email);
        text("SMTP", current.smtp, edited.smtp);
        number("USELOGIN", current.useLogin, edited.useLogin);
        text("LOGINNAME", current.loginName, edited.loginName);
        // The comparison is on the plain text; only the stored form is scrambled.
        if (current.password != edited.password) {
            if (edited.password.empty())
                ini.removeKey(s, "PASSWD");
            else
                ini.setString(s, "PASSWD", scramblePassword(edited.password));
        }
        number("SIGNATURE", current.signature, edited.signature);
        number("GDIFONT", current.gdiFont, edited.gdiFont);
        number("SaveMail", current.saveMail, edited.saveMail);
        number("PORT", current.port, edited.port);
        number("USESSL", current.useSsl, edited.useSsl);
        number("ACCEPTCERT", current.acceptCert, edited.acceptCert);
    });
}

}  // namespace viv::composer
