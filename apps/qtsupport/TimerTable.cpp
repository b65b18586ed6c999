/*
 * Keeps one single-shot precise QTimer per id in a map, created on the first arm and reused
 * afterwards. Long periods are waited out in chunks of at most INT_MAX ms. Each timeout either
 * starts the next chunk or, once nothing remains, re-arms a repeating id or disarms any other id
 * before emitting fired.
 */
#include "qtsupport/TimerTable.h"

#include <algorithm>
#include <climits>

namespace viv::gui {

TimerTable::TimerTable(std::set<int> repeatingIds, QObject* parent)
    : QObject(parent), repeating_(std::move(repeatingIds)) {}

TimerTable::~TimerTable() = default;

void TimerTable::startPart(Entry& e) {
    // Example: a period of 5,000,000,000 ms runs as chunks of 2,147,483,647, then 2,147,483,647,
    // then 705,032,706. Only the timeout after the last chunk fires.
    int64_t part = std::min<int64_t>(e.remaining, INT_MAX);
    e.remaining -= part;
    e.timer->start(static_cast<int>(part));
}

bool TimerTable::arm(int id, int64_t periodMs) {
    // A refused arm leaves any existing entry untouched.
    if (periodMs < 0)
        return false;
    // operator[] creates the entry on the first arm.
    Entry& e = entries_[id];
    if (!e.timer) {
        e.timer = std::make_unique<QTimer>();
        e.timer->setSingleShot(true);
        // Short periods (the 1 ms "check now", the 500 ms blink) should not
        // drift by the coarse timer's 5 %.
        e.timer->setTimerType(Qt::PreciseTimer);
        // Each timer captures its own id, so one slot serves every entry.
        connect(e.timer.get(), &QTimer::timeout, this, [this, id] { onTimeout(id); });
    }
    e.period = periodMs;
    e.remaining = periodMs;
    // A period of 0 starts a 0 ms timer, which fires on the next pass of the event loop.
    e.armed = true;
    startPart(e);
    return true;
}

void TimerTable::kill(int id) {
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    // The entry and its timer are kept for the next arm.
    it->second.timer->stop();
    it->second.armed = false;
}

bool TimerTable::isArmed(int id) const {
    auto it = entries_.find(id);
    return it != entries_.end() && it->second.armed;
}

int64_t TimerTable::period(int id) const {
    auto it = entries_.find(id);
    return it != entries_.end() && it->second.armed ? it->second.period : -1;
}

std::set<int> TimerTable::armedIds() const {
    std::set<int> ids;
    for (const auto& [id, e] : entries_) {
        if (e.armed)
            ids.insert(id);
    }
    return ids;
}

void TimerTable::onTimeout(int id) {
    auto it = entries_.find(id);
    // A timeout that was already queued when kill ran is dropped here by the armed check.
    if (it == entries_.end() || !it->second.armed)
        return;
    Entry& e = it->second;
    if (e.remaining > 0) {
        startPart(e);
        return;
    }
    // A repeating id restarts before the signal is emitted, so a kill from the handler still stops
    // it.
    if (repeating_.count(id)) {
        e.remaining = e.period;
        startPart(e);
    } else {
        e.armed = false;
    }
    // Last: the handler may arm or kill this id again.
    emit fired(id);
}

}  // namespace viv::gui
