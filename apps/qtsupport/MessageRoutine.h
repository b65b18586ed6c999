#pragma once
// The programs' one way of telling the user something that needs no answer:
// a balloon from the tray icon when there is one, otherwise a message box.
// Callers talk to MessageSink, so tests can record the messages instead of
// opening boxes.
#include <QString>
#include <functional>

class QSystemTrayIcon;
class QWidget;

namespace viv::gui {

enum class MessageKind { None, Information, Warning, Error };

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void showMessage(const QString& text, const QString& title, MessageKind kind) = 0;
    // A balloon the caller knows the tray can show (a welcome, a result).
    virtual void showBalloon(const QString& text, const QString& title, MessageKind kind, int seconds) = 0;
};

class MessageRoutine : public MessageSink {
  public:
    // Balloons stay this long.
    static constexpr int kBalloonSeconds = 30;

    // `tray` gives the tray icon, or nullptr when there is none; it is asked
    // again for every message because the tray may come and go.
    explicit MessageRoutine(std::function<QSystemTrayIcon*()> tray);

    // A balloon for kBalloonSeconds when the tray icon shows and can show
    // balloons; else a message box that does not block the caller (it is
    // modal for input, closed with OK).
    void showMessage(const QString& text, const QString& title, MessageKind kind) override;

    // Whether showMessage would give a balloon now.
    bool balloonsAvailable() const;
    // A balloon with the text and title cut to the tray's limits; nothing
    // without a tray icon.
    void showBalloon(const QString& text, const QString& title, MessageKind kind, int seconds) override;

    // The box showMessage opens without a tray (also used by callers that must
    // always show a box).
    static void showBox(const QString& text, const QString& title, MessageKind kind);

  private:
    std::function<QSystemTrayIcon*()> tray_;
};

}  // namespace viv::gui
