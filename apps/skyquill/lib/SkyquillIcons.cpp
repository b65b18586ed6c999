#include "skyquill/lib/SkyquillIcons.h"

#include <QString>

#include "qtsupport/IconLoader.h"

// The resources live in a static library, whose registration the linker would
// drop unless something refers to it.
static void initSkyquillResources() {
    Q_INIT_RESOURCE(skyquill);
}

namespace viv::skyquill {

namespace {

QIcon icon(const char* name) {
    static const bool registered = (initSkyquillResources(), true);
    (void)registered;
    return gui::svgIcon(QString(":/skyquill/%1.svg").arg(QLatin1String(name)));
}

}  // namespace

QIcon mailImage(int index) {
    static const char* const kNames[] = {"mail-unread", "mail-read", "mail-unread-attach",
                                         "mail-read-attach"};
    return icon(kNames[index >= 0 && index < 4 ? index : 0]);
}

QIcon mailboxWindowIcon() {
    return icon("mailbox");
}

QIcon messageViewIcon() {
    return icon("message");
}

}  // namespace viv::skyquill
