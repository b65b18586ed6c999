/*
 * Renders SVG files into transparent pixmaps and bundles several square renderings into one icon.
 */
#include "qtsupport/IconLoader.h"

#include <QPainter>
#include <QSvgRenderer>

namespace viv::gui {

QPixmap svgPixmap(const QString& path, QSize size) {
    QSvgRenderer renderer(path);
    // An unreadable or unparsable drawing gives a null pixmap, which svgIcon checks for.
    if (!renderer.isValid())
        return {};
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

// The file is parsed once per size; the first failure ends the loop with a null icon.
QIcon svgIcon(const QString& path) {
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap p = svgPixmap(path, QSize(side, side));
        if (p.isNull())
            return {};
        icon.addPixmap(p);
    }
    return icon;
}

}  // namespace viv::gui
