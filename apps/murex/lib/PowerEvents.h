#pragma once
// Suspend and resume of the machine, from the login manager on the system
// bus (PrepareForSleep). Without a system bus nothing is reported.
#include <QObject>

namespace viv::murex {

class PowerEvents : public QObject {
    Q_OBJECT
  public:
    explicit PowerEvents(QObject* parent = nullptr);
    // Whether the login manager's signal is being listened to.
    bool listening() const { return listening_; }

  signals:
    void suspending();
    void resumed();

  private slots:
    void onPrepareForSleep(bool sleeping);

  private:
    bool listening_ = false;
};

}  // namespace viv::murex
