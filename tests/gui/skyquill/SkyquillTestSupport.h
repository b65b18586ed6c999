#pragma once
// Shared pieces of skyquill's window tests: a private runtime folder per test
// process (sockets, locks and private copies of one suite never meet
// another's), and small file helpers.
#include <QImage>
#include <QTemporaryDir>
#include <QtGlobal>
#include <string>

#include "platform/Files.h"

namespace viv::skyquill::test {

// Points XDG_RUNTIME_DIR at a new 0700 folder for the rest of the process.
class PrivateRuntime {
  public:
    PrivateRuntime() {
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    }
    QString path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};

inline std::string readAll(const std::string& path) {
    Result<std::string> r = readWholeFile(path, 64u << 20);
    return r ? *r : std::string("<unreadable>");
}

// Pixels of the image close to `color`.
inline int countPixels(const QImage& image, QColor color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) < 40 && qAbs(c.green() - color.green()) < 40 &&
                qAbs(c.blue() - color.blue()) < 40)
                ++n;
        }
    return n;
}

}  // namespace viv::skyquill::test
