#pragma once
// Programs started without waiting (the composer, the mail program, the
// browser opener) would stay behind as zombies for the whole run of a tray
// program: this collects their exit statuses now and then.
#include <QObject>
#include <QTimer>

namespace viv::gui {

class ChildReaper : public QObject {
    Q_OBJECT
  public:
    static constexpr int kIntervalMs = 5000;
    explicit ChildReaper(QObject* parent = nullptr);
    // Collects every child that has ended (never waits).
    static void reapNow();

  private:
    QTimer timer_;
};

}  // namespace viv::gui
