#pragma once
// The programs' pictures are small SVG drawings built in as resources; these
// turn them into icons and pixmaps at the sizes the desktop asks for.
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace viv::gui {

// An icon drawn from the SVG at `path` (a resource path such as
// ":/murex/normal.svg") at the usual small and large sizes. A null icon when
// the drawing cannot be read.
QIcon svgIcon(const QString& path);

// The drawing at exactly `size`, on a transparent background.
QPixmap svgPixmap(const QString& path, QSize size);

}  // namespace viv::gui
