#pragma once
// The icon in the notification area and its menu. The menu is built once in
// small steps; before it opens its items are greyed or renamed for the
// program's state (busy, sleeping). The icon only reports what the user chose.
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <string>

#include "checker/Scheduler.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace viv::murex {

enum class TrayCommand {
    About,
    OpenHomepage,
    CheckUpgrade,
    Help,
    TimeSync,
    TimeSyncSetting,
    AlarmSetting,
    Configuration,
    Inbox,
    SendMail,
    ShowWindow,
    CheckNow,
    Sleep,
    Exit,
};

class TrayIcon : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kSleepText = "Slee&p";
    static constexpr const char* kResumeText = "&Resume";

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    QMenu* menu() const { return menu_.get(); }
    QAction* action(TrayCommand c) const;
    // The state the menu shows: "Check &Now", "Check for &Upgrade..." and
    // "&Time Synchronize" greyed while busy; "&Resume" in place of "Slee&p"
    // while sleeping.
    void updateMenu(bool busy, bool sleeping);

    // Puts the icon in the tray when the desktop has one. Returns whether it is there.
    bool add();
    bool added() const { return added_; }
    void remove();

    void setState(TrayIconState state);
    TrayIconState state() const { return state_; }
    // Cut to the tooltip's 127 bytes.
    void setTooltip(const std::string& text);
    QString tooltip() const;

    QSystemTrayIcon* systemTrayIcon() const { return icon_; }

    // While a dialog opened from the tray is up, clicks on the icon are ignored.
    void setModalOpen(bool on) { modalOpen_ = on; }
    bool modalOpen() const { return modalOpen_; }

  signals:
    void command(viv::murex::TrayCommand command);
    void doubleClicked();
    // The menu is about to open: the owner calls updateMenu.
    void menuAboutToShow();

  private:
    void createMenu();
    void createInformationActions();
    void createToolActions();
    void createMailActions();
    void createStateActions();
    void createExitAction();
    QAction* addAction(const char* text, TrayCommand c);

    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    std::map<TrayCommand, QAction*> actions_;
    TrayIconState state_ = TrayIconState::Normal;
    bool added_ = false;
    bool modalOpen_ = false;
};

}  // namespace viv::murex
Q_DECLARE_METATYPE(viv::murex::TrayCommand)
