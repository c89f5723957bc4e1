// The frontmost application on GNOME (Wayland): Padlark's GNOME Shell extension exposes the
// focused application's id as a property on the session bus, and says when it changes. The
// property and its change signal are taken only from the current owner of "org.gnome.Shell".
//
// Without the extension (not installed yet, or installed but not loaded until the next login)
// no application is frontmost; one log line says so. The Shell restarting is followed.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "platform/desktop_shell/reported_focus.h"

class QDBusServiceWatcher;

namespace padlark::platform::desktop_shell {

class GnomeWorkspace final : public QObject, public ReportedFocus {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.gnome.Shell";
    static constexpr const char* kObjectPath = "/quillmere/padlark/FocusedApp";
    static constexpr const char* kInterface = "quillmere.padlark.FocusedApp";
    static constexpr const char* kProperty = "AppId";

    enum class State { NoShell, Asking, Running, NoExtension };

    explicit GnomeWorkspace(QDBusConnection bus, QObject* parent = nullptr);
    ~GnomeWorkspace() override;

    const char* name() const override { return "gnome-shell"; }
    QString status() const override;
    bool settled() const override { return state_ != State::Asking; }
    State state() const { return state_; }

    // Reads the property again (after the extension was switched on).
    void refresh();

Q_SIGNALS:
    void stateChanged();
    void focusChanged();

private Q_SLOTS:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated,
                             const QDBusMessage& message);

private:
    void owner_changed(const QString& owner);
    void set_state(State state);

    QDBusConnection bus_;
    QString owner_;
    QDBusServiceWatcher* watcher_ = nullptr;
    State state_ = State::Asking;
    int generation_ = 0;
};

}  // namespace padlark::platform::desktop_shell
