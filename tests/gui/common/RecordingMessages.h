#pragma once
// A message routine that records what the program would have shown.
#include <QString>
#include <vector>

#include "qtsupport/MessageRoutine.h"

namespace viv::guitest {

struct ShownMessage {
    QString text;
    QString title;
    gui::MessageKind kind = gui::MessageKind::None;
    bool balloon = false;
};

class RecordingMessages : public gui::MessageSink {
  public:
    void showMessage(const QString& text, const QString& title, gui::MessageKind kind) override {
        shown.push_back({text, title, kind, false});
    }
    void showBalloon(const QString& text, const QString& title, gui::MessageKind kind, int) override {
        shown.push_back({text, title, kind, true});
    }
    // The texts shown, in order.
    QStringList texts() const {
        QStringList t;
        for (const ShownMessage& m : shown) t << m.text;
        return t;
    }
    std::vector<ShownMessage> shown;
};

}  // namespace viv::guitest
