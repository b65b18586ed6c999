#include "murex/lib/IconSet.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <map>

namespace viv::murex {

namespace {

// The sides of the pixmaps the build drew (see CMakeLists.txt).
constexpr int kSides[] = {VIV_ICON_SIDES};

// The pixmaps of `name`, ":/murex/<name>-<side>.png", one per size.
QIcon readIcon(const QString& name) {
    QIcon icon;
    for (int side : kSides) {
        // Named as PNG and nothing else: no image format plugin is loaded to
        // guess what the file might be.
        QImageReader reader(QStringLiteral(":/murex/%1-%2.png").arg(name).arg(side), "png");
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

// Read once per name: the list asks for its row pictures on every paint.
const QIcon& cached(const QString& name) {
    static std::map<QString, QIcon> icons;
    auto it = icons.find(name);
    if (it == icons.end())
        it = icons.emplace(name, readIcon(name)).first;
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
