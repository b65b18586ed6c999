#pragma once
// SIGTERM, SIGINT and SIGHUP as a Qt signal on the user-interface thread, so
// that a program asked to end by the session or by `kill` shuts down the way
// its Exit command does (settings saved, worker stopped) instead of dying.
#include <QObject>

class QSocketNotifier;

namespace viv::gui {

class StopSignals : public QObject {
    Q_OBJECT
  public:
    // Installs the handlers; one instance per process.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

  signals:
    void stopRequested();

  private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace viv::gui
