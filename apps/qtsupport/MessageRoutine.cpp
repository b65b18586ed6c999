/*
 * Delivers user notices either as tray balloons or, when no usable tray exists, as message boxes.
 * Each call asks the injected tray getter afresh, so a tray that appears or vanishes mid-run
 * changes the route at the next message. Message kinds are mapped to Qt icon values by two local
 * switches. Balloon texts pass through the UTF-8 cutter at the tray limits, while boxes get the
 * full text.
 */
#include "qtsupport/MessageRoutine.h"

#include <QMessageBox>
#include <QSystemTrayIcon>

#include "qtsupport/QtText.h"
#include "qtsupport/TextCut.h"

namespace viv::gui {

namespace {

// MessageKind::None, and any value the switch does not list, falls through to NoIcon.
QSystemTrayIcon::MessageIcon trayIconOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information:
            return QSystemTrayIcon::Information;
        case MessageKind::Warning:
            return QSystemTrayIcon::Warning;
        case MessageKind::Error:
            return QSystemTrayIcon::Critical;
        case MessageKind::None:
            break;
    }
    return QSystemTrayIcon::NoIcon;
}

QMessageBox::Icon boxIconOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information:
            return QMessageBox::Information;
        case MessageKind::Warning:
            return QMessageBox::Warning;
        case MessageKind::Error:
            return QMessageBox::Critical;
        case MessageKind::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

MessageRoutine::MessageRoutine(std::function<QSystemTrayIcon*()> tray) : tray_(std::move(tray)) {}

bool MessageRoutine::balloonsAvailable() const {
    // An empty getter counts as no tray.
    QSystemTrayIcon* t = tray_ ? tray_() : nullptr;
    return t && t->isVisible() && QSystemTrayIcon::supportsMessages();
}

void MessageRoutine::showBalloon(const QString& text, const QString& title, MessageKind kind, int seconds) {
    QSystemTrayIcon* t = tray_ ? tray_() : nullptr;
    if (!t)
        return;
    // Texts round-trip through UTF-8 so the cut is measured in bytes. Example: a title of 70 ASCII
    // bytes keeps its first 63. Seconds become milliseconds, so 30 gives 30000.
    t->showMessage(qs(cutUtf8(toStd(title), kBalloonTitleBytes)), qs(cutUtf8(toStd(text), kBalloonTextBytes)),
                   trayIconOf(kind), seconds * 1000);
}

void MessageRoutine::showMessage(const QString& text, const QString& title, MessageKind kind) {
    if (balloonsAvailable()) {
        showBalloon(text, title, kind, kBalloonSeconds);
        return;
    }
    showBox(text, title, kind);
}

void MessageRoutine::showBox(const QString& text, const QString& title, MessageKind kind) {
    // Heap-allocated with no parent, so WA_DeleteOnClose is what frees it once it is dismissed.
    auto* box = new QMessageBox(boxIconOf(kind), title, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open(), not exec(): the caller may be the handler of a worker's result
    // or of a timer, which must not wait for the user.
    box->open();
}

}  // namespace viv::gui
