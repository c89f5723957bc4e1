// The frontmost application on KDE Plasma (Wayland): a small KWin script, loaded over D-Bus,
// reports the active window's desktop file name (else its resource class) to an object this
// workspace puts on the session bus. Only reports from the current owner of "org.kde.KWin" are
// taken: anyone on the bus can call the object, but only KWin knows the active window.
//
// KWin restarting is followed (the script is loaded again); KWin gone means no frontmost
// application. The script is unloaded when the workspace goes; what a killed instance left
// (its script in KWin, its copy in the script folder) is cleaned up by the next one.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include "platform/desktop_shell/reported_focus.h"

class QDBusServiceWatcher;

namespace padlark::platform::desktop_shell {

class KwinWorkspace final : public QObject, public ReportedFocus, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "quillmere.padlark.ActiveWindow")
public:
    static constexpr const char* kService = "org.kde.KWin";
    static constexpr const char* kObjectPath = "/quillmere/padlark/ActiveWindow";
    // What stands in the shipped script where this process's bus name goes.
    static constexpr const char* kBusNameMarker = "@PADLARK_BUS_NAME@";

    enum class State { NoKwin, Loading, Running, Failed };

    // script_dir: where the copy of the script KWin loads is written (a directory only this
    // user can write, such as $XDG_RUNTIME_DIR/padlark); it is made if missing.
    KwinWorkspace(QDBusConnection bus, const QString& script_dir, QObject* parent = nullptr);
    ~KwinWorkspace() override;

    const char* name() const override { return "kwin"; }
    QString status() const override;
    bool settled() const override { return state_ != State::Loading; }
    State state() const { return state_; }
    // The script file KWin was asked to load, and the plugin name it was loaded under.
    const QString& script_path() const { return script_path_; }
    const QString& plugin_name() const { return plugin_; }

    // The shipped script's text (the same as packaging/kwin/padlark-active-window.js).
    static QString shipped_script();

public Q_SLOTS:
    // Called by the script: the active window's desktop file name or resource class, or "".
    Q_SCRIPTABLE void Report(const QString& app_id);

Q_SIGNALS:
    void stateChanged();
    void focusChanged();

private:
    void owner_changed(const QString& owner);
    void load();
    void request_load(bool retried);
    void run(int id, bool numbered_path);
    void unload();
    void send_unload();
    QDBusMessage unload_call(const QString& plugin) const;
    void clean_dead_instances();
    void set_state(State state, const QString& problem = {});

    QDBusConnection bus_;
    QString script_dir_;
    QString script_path_;
    QString plugin_;
    QString owner_;  // KWin's unique name while it is on the bus
    QDBusServiceWatcher* watcher_ = nullptr;
    State state_ = State::NoKwin;
    QString problem_;
    int generation_ = 0;  // replies to an earlier KWin's calls are ignored
    bool loaded_ = false;
    bool noted_refusal_ = false;
};

}  // namespace padlark::platform::desktop_shell
