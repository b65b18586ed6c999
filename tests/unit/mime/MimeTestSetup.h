#pragma once
// Puts the process-wide MIME settings into the state a sending process has
// (local code page UTF-8, folding on, euc-kr default) for one test.
#include "base/Codepage.h"
#include "mail/mime/MimeSettings.h"

namespace viv::mime {

class SendingProcessSettings {
  public:
    SendingProcessSettings() {
        setLocalCharset("UTF-8");
        MimeSettings::instance().setDefaultCharset("euc-kr");
        MimeSettings::instance().setAutoFolding(true);
    }
    ~SendingProcessSettings() {
        MimeSettings::instance().setDefaultCharset("");
        MimeSettings::instance().setAutoFolding(false);
    }
};

}  // namespace viv::mime
