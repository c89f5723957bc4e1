/*
 * Follows the application that the Shell extension reports as focused. It watches the well-known
 * service's owner and asks each new owner for the property asynchronously. It then takes updates
 * from PropertiesChanged signals sent by that owner. state_ moves among NoShell, Asking, Running
 * and NoExtension, with stateChanged on each change. generation_ rises on every owner change, so
 * replies to calls made for an earlier owner are dropped.
 */
#include "platform/desktop_shell/gnome_workspace.h"

#include <cstdio>

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace padlark::platform::desktop_shell {

namespace {
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
}

GnomeWorkspace::GnomeWorkspace(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(bus) {
    // Without a connected bus, nothing is subscribed or watched and the state stays NoShell.
    if (!bus_.isConnected() || !bus_.interface()) {
        set_state(State::NoShell);
        return;
    }
    const QString service = QString::fromLatin1(kService);
    // Subscribed by the well-known name: the bus delivers only what its owner sends, and the
    // slot checks the sender once more.
    bus_.connect(service, QString::fromLatin1(kObjectPath), kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    watcher_ = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { owner_changed(owner); });
    // The current owner is asked for once at start, so a Shell already running is picked up; an
    // invalid reply counts as no owner.
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(service);
    owner_changed(owner.isValid() ? owner.value() : QString());
}

GnomeWorkspace::~GnomeWorkspace() {
    // The signal match is removed only while the bus is still connected.
    if (bus_.isConnected())
        bus_.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kObjectPath), kProperties,
                        QStringLiteral("PropertiesChanged"), this,
                        SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
}

QString GnomeWorkspace::status() const {
    switch (state_) {
        case State::Running: return QStringLiteral("Padlark's GNOME Shell extension reports the focused application");
        case State::Asking: return QStringLiteral("asking Padlark's GNOME Shell extension for the focused application");
        case State::NoShell:
            return QStringLiteral("GNOME Shell is not on the session bus; per-app rules see no application");
        case State::NoExtension: break;
    }
    return QStringLiteral("Padlark's GNOME Shell extension is not running (install it from the General page); "
                          "per-app rules see no application");
}

void GnomeWorkspace::set_state(State state) {
    // A repeated state emits nothing and logs nothing; only NoShell and NoExtension are logged.
    if (state == state_) return;
    state_ = state;
    if (state == State::NoShell || state == State::NoExtension) std::fprintf(stderr, "padlark: %s\n", qPrintable(status()));
    Q_EMIT stateChanged();
}

void GnomeWorkspace::owner_changed(const QString& owner) {
    // Bumped first, so a refresh reply still pending for the previous owner is ignored.
    ++generation_;
    owner_ = owner;
    forget();
    // Emitted on every owner change, including the loss of the owner.
    Q_EMIT focusChanged();
    if (owner.isEmpty()) {
        set_state(State::NoShell);
        return;
    }
    refresh();
}

void GnomeWorkspace::refresh() {
    if (owner_.isEmpty()) return;
    // Running is kept while asking again, so a refresh after an invalidation does not flip the
    // status to Asking.
    if (state_ != State::Running) set_state(State::Asking);
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kObjectPath),
                                                      kProperties, QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QString::fromLatin1(kProperty);
    const int generation = generation_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // The owner changed since this call was made, so its answer no longer applies.
        if (generation != generation_) return;
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // A reply to a call addressed to the well-known name comes from its owner.
        if (reply.isError() || reply.value().variant().userType() != QMetaType::QString) {
            forget();
            set_state(State::NoExtension);
        } else {
            set_reported(reply.value().variant().toString());
            set_state(State::Running);
        }
        Q_EMIT focusChanged();
    });
}

void GnomeWorkspace::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                         const QStringList& invalidated, const QDBusMessage& message) {
    // Signals are ignored while there is no owner, and from any sender but the current owner.
    if (owner_.isEmpty() || message.service() != owner_) return;
    if (interface != QLatin1String(kInterface)) return;
    const QString property = QString::fromLatin1(kProperty);
    const auto it = changed.find(property);
    if (it != changed.end() && it->userType() == QMetaType::QString) {
        set_reported(it->toString());
        set_state(State::Running);
        Q_EMIT focusChanged();
    } else if (invalidated.contains(property)) {
        refresh();
    }
}

}  // namespace padlark::platform::desktop_shell
