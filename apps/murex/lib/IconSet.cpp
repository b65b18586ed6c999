#include "murex/lib/IconSet.h"

#include <map>

#include "qtsupport/IconLoader.h"

namespace viv::murex {

namespace {

// Drawn once per name: the list asks for its row pictures on every paint.
const QIcon& cached(const QString& name) {
    static std::map<QString, QIcon> icons;
    auto it = icons.find(name);
    if (it == icons.end())
        it = icons.emplace(name, gui::svgIcon(QStringLiteral(":/murex/") + name + QStringLiteral(".svg")))
                 .first;
    return it->second;
}

}  // namespace

QIcon IconSet::tray(TrayIconState state) {
    switch (state) {
        case TrayIconState::Normal:
            break;
        case TrayIconState::Checking:
            return cached(QStringLiteral("tray-checking"));
        case TrayIconState::NewMail:
            return cached(QStringLiteral("tray-newmail"));
        case TrayIconState::Sleep:
            return cached(QStringLiteral("tray-sleep"));
        case TrayIconState::Alarm:
            return cached(QStringLiteral("tray-alarm"));
    }
    return cached(QStringLiteral("tray-normal"));
}

QIcon IconSet::program() {
    return tray(TrayIconState::Normal);
}

QIcon IconSet::newMailTab() {
    return cached(QStringLiteral("tab-newmail"));
}

QIcon IconSet::listImage(MailRowImage image) {
    switch (image) {
        case MailRowImage::New:
            break;
        case MailRowImage::Seen:
            return cached(QStringLiteral("mail-seen"));
        case MailRowImage::NewWithAttachments:
            return cached(QStringLiteral("mail-new-attach"));
        case MailRowImage::SeenWithAttachments:
            return cached(QStringLiteral("mail-seen-attach"));
    }
    return cached(QStringLiteral("mail-new"));
}

QIcon IconSet::kind(AccountKind kind) {
    switch (kind) {
        case AccountKind::Pop3:
            break;
        case AccountKind::Imap:
            return cached(QStringLiteral("kind-imap"));
        case AccountKind::Webmail:
            return cached(QStringLiteral("kind-webmail"));
    }
    return cached(QStringLiteral("kind-pop3"));
}

QIcon IconSet::deleteButton() {
    return cached(QStringLiteral("button-delete"));
}

QIcon IconSet::viewButton() {
    return cached(QStringLiteral("button-view"));
}

QIcon IconSet::runButton() {
    return cached(QStringLiteral("button-run"));
}

}  // namespace viv::murex
