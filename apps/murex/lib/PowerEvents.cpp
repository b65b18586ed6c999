/*
 * Listens for the login manager's PrepareForSleep signal on the system bus and turns its flag into
 * suspending() or resumed(); listening_ stays false when the bus is absent or the subscription
 * fails.
 */
#include "murex/lib/PowerEvents.h"

#include <QDBusConnection>

namespace viv::murex {

PowerEvents::PowerEvents(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    listening_ =
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(onPrepareForSleep(bool)));
}

// The login manager sends true just before sleep and false after waking.
void PowerEvents::onPrepareForSleep(bool sleeping) {
    if (sleeping)
        emit suspending();
    else
        emit resumed();
}

}  // namespace viv::murex
