#pragma once
// The state a sending process works in for one test: local code page UTF-8,
// and the options a composed mail is written with (euc-kr default, folding on).
#include "base/Codepage.h"
#include "mail/mime/MimeMessage.h"
#include "mail/mime/MimeOptions.h"

namespace viv::mime {

class SendingProcessSettings {
  public:
    SendingProcessSettings() { setLocalCharset("UTF-8"); }

    const MimeOptions options = MimeMessage::sendingOptions();
};

}  // namespace viv::mime
