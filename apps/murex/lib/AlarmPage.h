#pragma once
// Page 0 of the report window: the alarm that rang last, and the alarms set.
// Like the account pages it keeps what it shows and makes its widgets the
// first time they are needed (see AccountPage.h).
#include <QString>
#include <QWidget>
#include <vector>

#include "alarms/AlarmList.h"

class QLabel;
class QTreeWidget;

namespace viv::murex {

class AlarmPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kTabText = "Alarm";

    explicit AlarmPage(QWidget* parent = nullptr);

    // The alarms as the settings dialog lists them.
    void showAlarms(const std::vector<alarms::AlarmRow>& rows);
    // The alarm that rings.
    void showRing(const alarms::AlarmRing& ring);

    // The child widgets, made here when they do not exist yet.
    QTreeWidget* list() const {
        ensureWidgets();
        return list_;
    }
    QLabel* ringLabel() const {
        ensureWidgets();
        return ring_;
    }

    // Makes the child widgets now (once); the report window calls it before
    // it shows.
    void createWidgets();
    bool hasWidgets() const { return ring_ != nullptr; }

    void setVisible(bool visible) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ensureWidgets() const;
    void fillList();

    QString ringText_;
    std::vector<alarms::AlarmRow> rows_;
    QLabel* ring_ = nullptr;
    QTreeWidget* list_ = nullptr;
};

}  // namespace viv::murex
