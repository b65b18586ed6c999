#pragma once
// The compose window's send thread: runs the core's sendMail on a thread of
// its own with copies of the settings and the form, and hands its stage,
// progress and outcome to the user-interface thread as queued calls. The
// thread never touches a widget; the signals are emitted on the thread this
// object lives on.
#include <QObject>
#include <atomic>
#include <string>
#include <thread>

#include "composer/SendFlow.h"

namespace viv::skyquill {

class SendThread : public QObject {
    Q_OBJECT
  public:
    explicit SendThread(QObject* parent = nullptr);
    // A running send is asked to stop and waited for (the core checks the
    // stop flag while it waits on the network, so this is short).
    ~SendThread() override;

    // Starts a send of these values; false when a send is already running.
    bool start(composer::ComposerSettings settings, composer::ComposeForm form, std::string folder);
    // True from start until finished is emitted.
    bool running() const { return worker_.joinable(); }
    // The Stop command: the upload ends after the current chunk.
    void requestStop() { stop_.store(true); }

  signals:
    void stageChanged(viv::composer::SendStage stage);
    void progressed(int percent);
    // The thread has ended (running() is false again) with this outcome.
    void finished(const viv::composer::SendOutcome& outcome);

  private:
    std::thread worker_;
    std::atomic<bool> stop_{false};
};

}  // namespace viv::skyquill
