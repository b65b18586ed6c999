#pragma once
// Answers the modal dialogs a command opens, one after another: each answer
// is given the active modal widget when it appears. A dialog still open after
// the time-out is rejected, so a test never hangs on a modal nobody expected.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

namespace viv::guitest {

class ModalAnswers {
  public:
    using Answer = std::function<void(QWidget*)>;

    explicit ModalAnswers(std::deque<Answer> answers, int timeoutMs = 10000)
        : answers_(std::move(answers)), timeoutMs_(timeoutMs) {
        clock_.start();
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] { step(); });
        poll_.start();
    }

    // How many dialogs were answered, and whether one had to be closed by the time-out.
    int answered() const { return answered_; }
    bool timedOut() const { return timedOut_; }
    // The title and text of each dialog seen, in order.
    QStringList titles;

  private:
    void step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != last_.data()) {
            last_ = modal;
            titles << modal->windowTitle();
            if (!answers_.empty()) {
                Answer a = std::move(answers_.front());
                answers_.pop_front();
                ++answered_;
                a(modal);
                return;
            }
        }
        if (clock_.elapsed() > timeoutMs_) {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                timedOut_ = true;
                dialog->reject();
            }
            poll_.stop();
        }
    }

    std::deque<Answer> answers_;
    int timeoutMs_;
    int answered_ = 0;
    bool timedOut_ = false;
    // Guarded: the next dialog may be built where the last one was.
    QPointer<QWidget> last_;
    QElapsedTimer clock_;
    QTimer poll_;
};

}  // namespace viv::guitest
