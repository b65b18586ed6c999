#pragma once
// The core's texts are bytes in the locale's code set, UTF-8 here; these are
// the only conversions between them and Qt's strings.
#include <QString>
#include <string>
#include <string_view>

namespace viv::gui {

inline QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string toStd(const QString& s) {
    QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace viv::gui
