#include "skyquill/lib/MessageBrowser.h"

#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include "composer/MessagePage.h"
#include "qtsupport/QtText.h"

namespace viv::skyquill {

namespace {

// What a refused image becomes. It must not be a null image: for one of
// those the text layout tries to load the image's name as a file itself.
QImage blankImage() {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

MessageBrowser::MessageBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    setUndoRedoEnabled(false);
}

QVariant MessageBrowser::loadResource(int type, const QUrl& name) {
    if (mail_ && name.scheme().compare(QLatin1String("cid"), Qt::CaseInsensitive) == 0) {
        const mime::MimeBody* part =
            composer::findContentIdPart(*mail_, gui::toStd(name.path(QUrl::FullyDecoded)));
        if (part) {
            QByteArray bytes(part->content().data(), static_cast<qsizetype>(part->content().size()));
            if (type != QTextDocument::ImageResource)
                return bytes;
            QImage image = QImage::fromData(bytes);
            return image.isNull() ? blankImage() : image;
        }
    }
    // Not null, so that the document takes it as loaded and fetches nothing
    // itself.
    if (type == QTextDocument::ImageResource)
        return blankImage();
    if (type == QTextDocument::StyleSheetResource)
        return QString();
    return QByteArray();
}

}  // namespace viv::skyquill
