#include "skyquill/lib/compose/SendThread.h"

#include <QMetaObject>

namespace viv::skyquill {

SendThread::SendThread(QObject* parent) : QObject(parent) {}

SendThread::~SendThread() {
    if (worker_.joinable()) {
        stop_.store(true);
        worker_.join();
    }
    // Calls the thread posted and nobody ran go with this object.
}

bool SendThread::start(composer::ComposerSettings settings, composer::ComposeForm form, std::string folder) {
    if (worker_.joinable())
        return false;
    stop_.store(false);
    worker_ = std::thread(
        [this, settings = std::move(settings), form = std::move(form), folder = std::move(folder)] {
            composer::SendHooks hooks;
            hooks.stop = &stop_;
            // Called per 4 KB chunk: only a changed percentage is worth a call.
            int lastPercent = -1;
            hooks.progress = [this, &lastPercent](int percent) {
                if (percent == lastPercent)
                    return;
                lastPercent = percent;
                QMetaObject::invokeMethod(
                    this, [this, percent] { emit progressed(percent); }, Qt::QueuedConnection);
            };
            hooks.status = [this](composer::SendStage stage) {
                QMetaObject::invokeMethod(
                    this, [this, stage] { emit stageChanged(stage); }, Qt::QueuedConnection);
            };
            composer::SendOutcome outcome = composer::sendMail(settings, form, folder, hooks);
            QMetaObject::invokeMethod(
                this,
                [this, outcome = std::move(outcome)] {
                    // The thread posted this as its last act; it is ending now.
                    if (worker_.joinable())
                        worker_.join();
                    emit finished(outcome);
                },
                Qt::QueuedConnection);
        });
    return true;
}

}  // namespace viv::skyquill
