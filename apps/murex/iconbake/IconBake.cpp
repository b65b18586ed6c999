// Build step: draws each SVG picture of the tray program once, at every size
// its icons come in, into a PNG pixmap "<name>-<side>.png". The program takes
// its icons from these and needs no SVG renderer at run time.
//     murex_iconbake OUTPUT_FOLDER SIDE,SIDE,... PICTURE.svg...
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QSvgRenderer>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: murex_iconbake OUTPUT_FOLDER SIDE,SIDE,... PICTURE.svg...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::vector<int> sides;
    for (const QString& s : QString::fromLatin1(argv[2]).split(QLatin1Char(','))) {
        bool ok = false;
        const int side = s.toInt(&ok);
        if (!ok || side <= 0) {
            std::fprintf(stderr, "murex_iconbake: not a size: %s\n", qPrintable(s));
            return 2;
        }
        sides.push_back(side);
    }
    for (int i = 3; i < argc; ++i) {
        const QString svg = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(svg);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "murex_iconbake: cannot read %s\n", argv[i]);
            return 1;
        }
        for (int side : sides) {
            // Drawn as qtsupport's svgPixmap draws: premultiplied, on a
            // transparent background, the whole picture in the square.
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            const QString png =
                QStringLiteral("%1/%2-%3.png").arg(folder, QFileInfo(svg).completeBaseName()).arg(side);
            if (!image.save(png, "PNG")) {
                std::fprintf(stderr, "murex_iconbake: cannot write %s\n", qPrintable(png));
                return 1;
            }
        }
    }
    return 0;
}
