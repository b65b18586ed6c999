/*
 * Puts a system tray icon on screen and builds its context menu, where each action carries a
 * TrayCommand and re-emits it through the command signal. actions_ maps every command to its
 * action, so the default item, updateMenu and action() can find an entry again by command.
 * Activation of the icon becomes doubleClicked only for a double click and only while no modal
 * dialog is flagged open. add and remove keep added_ in step with whether the icon really shows,
 * and tooltips are cut to a byte limit before they are set.
 */
#include "murex/lib/TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "murex/lib/IconSet.h"
#include "qtsupport/QtText.h"
#include "qtsupport/TextCut.h"

namespace viv::murex {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), menu_(std::make_unique<QMenu>()) {
    // icon_ is a child of this object, so Qt deletes it only after the destructor body has run and
    // menu_ is gone.
    icon_ = new QSystemTrayIcon(IconSet::tray(TrayIconState::Normal), this);
    icon_->setToolTip(QString::fromLatin1(Scheduler::kTitle));
    createMenu();
    icon_->setContextMenu(menu_.get());
    // Every activation reason is dropped while modalOpen_ is set; otherwise only a double click is
    // passed on, and single clicks or context clicks emit nothing here.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (modalOpen_)
            return;
        if (reason == QSystemTrayIcon::DoubleClick)
            emit doubleClicked();
    });
}

TrayIcon::~TrayIcon() {
    // The icon leaves the tray before its menu goes.
    icon_->setContextMenu(nullptr);
    icon_->hide();
}

void TrayIcon::createMenu() {
    createInformationActions();
    menu_->addSeparator();
    createToolActions();
    menu_->addSeparator();
    createMailActions();
    menu_->addSeparator();
    createStateActions();
    menu_->addSeparator();
    createExitAction();
    // Must come after createStateActions, since action() returns nullptr for a command whose item
    // is not yet added.
    menu_->setDefaultAction(action(TrayCommand::ShowWindow));
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::menuAboutToShow);
}

// Each item keeps its command both in its data and in the lambda; a command added twice would
// replace its earlier entry in actions_.
QAction* TrayIcon::addAction(const char* text, TrayCommand c) {
    QAction* a = menu_->addAction(QString::fromLatin1(text));
    a->setData(QVariant::fromValue(c));
    connect(a, &QAction::triggered, this, [this, c] { emit command(c); });
    actions_[c] = a;
    return a;
}

void TrayIcon::createInformationActions() {
    addAction("&About Vivorizud...", TrayCommand::About);
    addAction("&Open Homepage", TrayCommand::OpenHomepage);
    addAction("Check for &Upgrade...", TrayCommand::CheckUpgrade);
    addAction("&Help", TrayCommand::Help);
}

void TrayIcon::createToolActions() {
    addAction("&Time Synchronize", TrayCommand::TimeSync);
    addAction("Time Sync. &Setting...", TrayCommand::TimeSyncSetting);
    addAction("A&larm Setting...", TrayCommand::AlarmSetting);
    addAction("&Configuration...", TrayCommand::Configuration);
}

void TrayIcon::createMailActions() {
    addAction("Inbox", TrayCommand::Inbox);
    addAction("Send &Mail", TrayCommand::SendMail);
}

void TrayIcon::createStateActions() {
    addAction("Show &Window", TrayCommand::ShowWindow);
    addAction("Check &Now", TrayCommand::CheckNow);
    addAction(kSleepText, TrayCommand::Sleep);
}

void TrayIcon::createExitAction() {
    addAction("E&xit", TrayCommand::Exit);
}

QAction* TrayIcon::action(TrayCommand c) const {
    auto it = actions_.find(c);
    return it == actions_.end() ? nullptr : it->second;
}

// Only the label of the Sleep item changes; it still emits TrayCommand::Sleep, and the receiver
// toggles either way.
void TrayIcon::updateMenu(bool busy, bool sleeping) {
    for (TrayCommand c : {TrayCommand::CheckNow, TrayCommand::CheckUpgrade, TrayCommand::TimeSync})
        action(c)->setEnabled(!busy);
    action(TrayCommand::Sleep)->setText(QString::fromLatin1(sleeping ? kResumeText : kSleepText));
}

// added_ follows the icon's visibility after show, not merely the call, so a tray that rejects the
// icon reads as not added.
bool TrayIcon::add() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        added_ = false;
        return false;
    }
    icon_->show();
    added_ = icon_->isVisible();
    return added_;
}

void TrayIcon::remove() {
    if (added_)
        icon_->hide();
    added_ = false;
}

void TrayIcon::setState(TrayIconState state) {
    state_ = state;
    icon_->setIcon(IconSet::tray(state));
}

void TrayIcon::setTooltip(const std::string& text) {
    // The text is cut by UTF-8 bytes to kTooltipBytes before it is converted to a QString.
    icon_->setToolTip(gui::qs(gui::cutUtf8(text, gui::kTooltipBytes)));
}

QString TrayIcon::tooltip() const {
    return icon_->toolTip();
}

}  // namespace viv::murex
