#include "app/state_events.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace padlark::app {

StateEvents::StateEvents(const QString& busName, QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;  // the safety-net poll is all there is
    // The bus daemon's NameOwnerChanged, filtered to this one name by a match rule, so other
    // names coming and going never wake the application.
    watcher_ = new QDBusServiceWatcher(busName, bus,
                                       QDBusServiceWatcher::WatchForRegistration |
                                           QDBusServiceWatcher::WatchForUnregistration,
                                       this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &StateEvents::mayHaveChanged);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &StateEvents::mayHaveChanged);
}

}  // namespace padlark::app
