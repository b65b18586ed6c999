#pragma once
// The rules of the compose window's Options dialog over the [SETTING]
// section of skyquill.ini.
#include "base/Result.h"
#include "composer/ComposerSettings.h"
#include "platform/ProfileFile.h"

namespace viv::composer {

inline constexpr int kPlainSmtpPort = 25;
inline constexpr int kSslSmtpPort = 465;
// The longest Name, E-mail and Server the dialog takes.
inline constexpr int kOptionTextLimit = 400;

// The port after "Use secure connection (SSL)" is switched: 25 becomes 465
// when it is switched on, 465 becomes 25 when it is switched off; any other
// port is the user's own choice and stays.
int portAfterSslSwitch(int port, bool sslOn);

// Whether Send must open the Options dialog instead of sending: without a
// server there is nowhere to send, and without the sender's address the
// mail would go out as "MAIL FROM:<>".
bool needsOptions(const ComposerSettings& settings);

// Writes every value of `edited` that differs from `current` to its key
// (NAME, EMAIL, SMTP, USELOGIN, LOGINNAME, PASSWD, SIGNATURE, GDIFONT,
// SaveMail, PORT, USESSL, ACCEPTCERT) in one change of the file, so keys
// another program changed meanwhile are kept. The password is written
// scrambled; an empty password deletes PASSWD.
Status saveComposerOptions(ProfileFile& file, const ComposerSettings& current,
                           const ComposerSettings& edited);

}  // namespace viv::composer
