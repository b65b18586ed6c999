#include "qtsupport/ChildReaper.h"

#include <sys/wait.h>

namespace viv::gui {

ChildReaper::ChildReaper(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, &ChildReaper::reapNow);
    timer_.start(kIntervalMs);
}

void ChildReaper::reapNow() {
    // Any child: the tray program never waits for one itself (a program it
    // waits for would be started by a command-line mode, not here).
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace viv::gui
