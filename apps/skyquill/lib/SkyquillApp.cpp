/*
 * Owns the program's top-level windows. start opens one by the command line's mode, each open
 * function builds a window and wires its signals, and track makes it delete itself on close, tags
 * its kind, filters its events and restores its stored placement, which shows it. windows_ and
 * composeWindows_ hold QPointers, so a closed window reads as null and is pruned at the next
 * track. The event filter saves a window's placement each time it hides, and exitProgram asks
 * every compose window before closing anything.
 */
#include "skyquill/lib/SkyquillApp.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "composer/ComposerSettings.h"
#include "composer/Handoff.h"
#include "composer/MailboxInstance.h"
#include "composer/WindowPlacement.h"
#include "platform/Files.h"
#include "platform/MailboxRefresh.h"
#include "platform/ProfileFile.h"
#include "qtsupport/QtText.h"
#include "skyquill/lib/MailboxWindow.h"
#include "skyquill/lib/MessageView.h"
#include "skyquill/lib/compose/ComposeWindow.h"

namespace viv::skyquill {

namespace {

// Holds the RunMode of a tracked window; eventFilter saves placement only for windows that carry
// it.
const char* const kKindProperty = "skyquillWindowKind";

QRect toQRect(const composer::WindowRect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

composer::WindowRect fromQRect(const QRect& r) {
    // WindowRect keeps right and bottom as left plus width and top plus height: QRect(10, 20, 100,
    // 50) becomes {10, 20, 110, 70}, and toQRect takes the size back through width() and height().
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

SkyquillApp::SkyquillApp(std::string folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

SkyquillApp::~SkyquillApp() {
    // Closed windows read as null here, and deleting null does nothing.
    for (const QPointer<QWidget>& w : windows_) delete w.data();
}

bool SkyquillApp::start(const composer::CommandLine& command) {
    switch (command.mode) {
        case composer::RunMode::Compose:
            // Compose starts from the handed-off form, or an empty form when none is read; View
            // fails when the file cannot be loaded, and any other mode fails.
            openCompose(composer::readHandoff(folder_).value_or(composer::ComposeForm{}));
            return true;
        case composer::RunMode::View:
            return openView(command.path, false) != nullptr;
        case composer::RunMode::Mailbox:
            openMailbox(command.path);
            return true;
        default:
            return false;
    }
}

ComposeWindow* SkyquillApp::openCompose(const composer::ComposeForm& form) {
    auto* w = new ComposeWindow(folder_, form);
    composeWindows_.append(w);
    track(w, composer::RunMode::Compose);
    return w;
}

MessageView* SkyquillApp::openView(const std::string& path, bool removeFileOnClose) {
    auto* view = new MessageView(folder_, path, removeFileOnClose);
    // A view that cannot load is deleted before it is tracked, so it is never shown.
    if (!view->load()) {
        delete view;
        return nullptr;
    }
    connect(view, &MessageView::composeRequested, this,
            [this](const composer::ComposeForm& form) { openCompose(form); });
    connect(view, &MessageView::exitRequested, this, &SkyquillApp::exitProgram);
    track(view, composer::RunMode::View);
    return view;
}

MailboxWindow* SkyquillApp::openMailbox(const std::string& indexPath) {
    auto* w = new MailboxWindow(folder_, indexPath);
    w->listenForRefresh(mailboxWindowSocketPath());
    w->listenForOpenRequests(composer::mailboxOpenSocketPath());
    connect(w, &MailboxWindow::viewRequested, this, [this](const QString& path) {
        std::string file = gui::toStd(path);
        // Views opened from a mailbox are given removeFileOnClose, so their file is deleted when
        // they close.
        if (!openView(file, true))
            ::unlink(file.c_str());
    });
    connect(w, &MailboxWindow::exitRequested, this, &SkyquillApp::exitProgram);
    track(w, composer::RunMode::Mailbox);
    return w;
}

bool SkyquillApp::exitProgram() {
    for (const QPointer<ComposeWindow>& c : composeWindows_)
        if (c && !c->confirmClose())
            return false;
    for (const QPointer<QWidget>& w : windows_)
        if (w)
            w->close();
    QCoreApplication::exit(0);
    return true;
}

QList<QWidget*> SkyquillApp::windows() const {
    QList<QWidget*> open;
    for (const QPointer<QWidget>& w : windows_)
        if (w)
            open.append(w.data());
    return open;
}

void SkyquillApp::track(QWidget* window, composer::RunMode kind) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setProperty(kKindProperty, static_cast<int>(kind));
    window->installEventFilter(this);
    // Prunes closed windows from both lists before the new one is added.
    windows_.removeAll(nullptr);
    composeWindows_.removeAll(nullptr);
    windows_.append(window);
    // Comes last because it shows the window, after the attribute, kind and filter are in place.
    restorePlacement(window, kind);
}

void SkyquillApp::restorePlacement(QWidget* window, composer::RunMode kind) {
    ProfileFile settings(joinPath(folder_, composer::kSettingsName));
    composer::PlacementKeys keys = composer::placementKeysFor(kind);
    std::string stored = settings.getString("SETTING", keys.position);
    // The screen the stored rectangle lies on, else the primary one.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (std::optional<composer::WindowRect> r = composer::parseWindowRect(stored))
        if (QScreen* at = QGuiApplication::screenAt(toQRect(*r).center()))
            screen = at;
    composer::WindowRect area = screen ? fromQRect(screen->availableGeometry()) : composer::WindowRect{};
    window->setGeometry(toQRect(composer::restoreWindowRect(stored, area)));
    if (settings.getInt("SETTING", keys.show, composer::kShowNormal) == composer::kShowMaximized)
        window->showMaximized();
    else
        window->show();
}

void SkyquillApp::savePlacement(QWidget* window, composer::RunMode kind) {
    ProfileFile settings(joinPath(folder_, composer::kSettingsName));
    composer::PlacementKeys keys = composer::placementKeysFor(kind);
    // A maximized or minimized window stores its normal geometry, so the stored size is the one it
    // had before; an invalid rectangle is not stored.
    QRect normal =
        window->isMaximized() || window->isMinimized() ? window->normalGeometry() : window->geometry();
    if (!normal.isValid())
        return;
    (void)settings.update([&](IniDocument& ini) {
        ini.setString("SETTING", keys.position, composer::windowRectText(fromQRect(normal)));
        ini.setString("SETTING", keys.show, std::to_string(composer::showValueFor(window->isMaximized())));
    });
}

bool SkyquillApp::eventFilter(QObject* watched, QEvent* event) {
    // Closing hides a window, so its place is kept at every hide (a close
    // that is refused costs a write and nothing else).
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->property(kKindProperty).isValid())
            savePlacement(w, static_cast<composer::RunMode>(w->property(kKindProperty).toInt()));
    }
    // The event always goes on to its normal handling.
    return QObject::eventFilter(watched, event);
}

}  // namespace viv::skyquill
