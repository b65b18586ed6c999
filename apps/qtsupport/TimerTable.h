#pragma once
// Timers addressed by a number on the user-interface thread's event loop, the
// way the programs' window timers are: arming an id again restarts it, and
// each expiry is reported by id. Ids named repeating at construction keep
// running until killed; every other id stops after it fires once.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace viv::gui {

class TimerTable : public QObject {
    Q_OBJECT
  public:
    explicit TimerTable(std::set<int> repeatingIds, QObject* parent = nullptr);
    ~TimerTable() override;

    // Starts (or restarts) timer `id` with `periodMs`. Periods longer than a
    // QTimer can hold are waited out in parts. False for a negative period.
    bool arm(int id, int64_t periodMs);
    // Stops timer `id`; nothing happens when it is not running.
    void kill(int id);
    bool isArmed(int id) const;
    // The period `id` was last armed with while it runs; -1 when it does not.
    int64_t period(int id) const;
    // Every id that runs now.
    std::set<int> armedIds() const;

  signals:
    void fired(int id);

  private:
    struct Entry {
        std::unique_ptr<QTimer> timer;
        int64_t period = 0;
        int64_t remaining = 0;  // still to wait after the current part
        bool armed = false;
    };
    void startPart(Entry& e);
    void onTimeout(int id);

    std::set<int> repeating_;
    std::map<int, Entry> entries_;
};

}  // namespace viv::gui
