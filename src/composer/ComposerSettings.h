#pragma once
// The composer's SMTP and identity settings ([SETTING] of skyquill.ini).
#include <string>

#include "platform/ProfileFile.h"

namespace viv::composer {

inline constexpr const char* kSettingsName = "skyquill.ini";

struct ComposerSettings {
    std::string smtp;
    std::string name;
    std::string email;
    int port = 25;
    bool useLogin = false;
    std::string loginName;
    std::string password;  // plain, for this run
    bool useSsl = false;
    bool saveMail = true;
    bool gdiFont = false;
    bool signature = false;
    bool acceptCert = false;  // ACCEPTCERT: the server's certificate is not verified
};

// Reads every key with its default. An older plain "PASSWORD" is moved to
// the scrambled "PASSWD" (PASSWD written before PASSWORD is emptied, in one
// atomic replace of the file) and used as it is for this run.
ComposerSettings loadComposerSettings(ProfileFile& settings);

}  // namespace viv::composer
