// What tells the application that a fact polled by AppState may have changed, so the state is
// refreshed when it happens instead of on a short timer: the conflicting application's name
// coming or going on the session bus. Remotes arriving and leaving are reported by the engine
// (its status callback, fed by the udev monitor); whether input may be posted is fixed for the
// life of the display connection. A slow safety-net poll (kSafetyPollMs) catches anything else.
#pragma once

#include <QObject>
#include <QString>

class QDBusServiceWatcher;

namespace padlark::app {

class StateEvents final : public QObject {
    Q_OBJECT
public:
    static constexpr int kSafetyPollMs = 60000;

    // Watches the session bus for `busName` (the conflicting application's id).
    explicit StateEvents(const QString& busName, QObject* parent = nullptr);

signals:
    void mayHaveChanged();

private:
    QDBusServiceWatcher* watcher_ = nullptr;
};

}  // namespace padlark::app
