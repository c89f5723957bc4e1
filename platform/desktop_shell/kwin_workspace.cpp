/*
 * Drives a KWin script that reports the active window back to this process. The constructor
 * exports the Report slot and follows the owner of the KWin name. Each owner change bumps a
 * generation and forgets the last report. If KWin is present, it then writes this process's copy
 * of the script, asks KWin to load it and then to run it. Asynchronous replies carry the
 * generation they were sent under, so those meant for an earlier KWin are dropped. Report accepts
 * calls only from the current owner, and the destructor unloads the script and deletes the copy.
 */
#include "platform/desktop_shell/kwin_workspace.h"

#include <cstdio>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace padlark::platform::desktop_shell {

namespace {
// Both are interfaces on KWin's service: the scripting manager at /Scripting takes loadScript and
// unloadScript, and each loaded script takes run at its own path.
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");
const QString kScript = QStringLiteral("org.kde.kwin.Script");
// Bounds how long the destructor's blocking unload can hold up shutdown.
constexpr int kUnloadTimeoutMs = 1000;

// The plugin name carries the bus name, so two Padlark processes (the tray application and
// padlark-action --explain) never unload each other's script.
const QString kPluginPrefix = QStringLiteral("padlark-active-window-");

// Keeps letters and digits and turns dots into underscores, dropping anything else such as the
// leading colon: ":1.42" gives "padlark-active-window-1_42".
QString plugin_for(const QString& bus_name) {
    QString name = kPluginPrefix;
    for (const QChar c : bus_name)
        if (c.isLetterOrNumber()) name += c;
        else if (c == u'.') name += u'_';
    return name;
}
// The bus name a plugin name was made from (":1.42" from "...-1_42"); empty if it is not one.
QString bus_name_of(const QString& plugin) {
    if (!plugin.startsWith(kPluginPrefix)) return {};
    QString rest = plugin.mid(kPluginPrefix.size());
    // Only digits and underscores may follow the prefix, so a plugin name built from a name with
    // letters yields empty and is never taken for a dead instance.
    for (const QChar c : rest)
        if (!c.isDigit() && c != u'_') return {};
    // The bare prefix with nothing after it does not name a bus name either.
    if (rest.isEmpty()) return {};
    return u':' + rest.replace(u'_', u'.');
}
}  // namespace

// A Padlark that was killed could not unload its script: KWin keeps running it (reporting to a
// name nobody owns) and its copy stays in the script folder. Bus unique names are never reused
// while the bus runs, so a copy whose name has no owner belongs to a dead instance.
void KwinWorkspace::clean_dead_instances() {
    QDir dir(script_dir_);
    // Only files with the plugin prefix and a .js ending are listed; chopped(3) below strips the
    // ".js" to get the plugin name back.
    const QStringList copies = dir.entryList({kPluginPrefix + QStringLiteral("*.js")}, QDir::Files);
    for (const QString& file : copies) {
        const QString plugin = file.chopped(3);
        const QString owner = bus_name_of(plugin);
        // Copies whose name does not turn back into a bus name, and this instance's own copy, are
        // left alone.
        if (owner.isEmpty() || plugin == plugin_) continue;
        // A synchronous question to the bus daemon: a registered name means that instance is still
        // alive.
        if (bus_.interface()->isServiceRegistered(owner).value()) continue;
        // The unload goes out without waiting for a reply, and the stale file is removed so the
        // folder does not grow with each killed instance.
        bus_.send(unload_call(plugin));
        QFile::remove(dir.filePath(file));
    }
}

QString KwinWorkspace::shipped_script() {
    // The script is compiled in as a Qt resource; an unreadable resource yields an empty string,
    // which load() rejects because it lacks the marker.
    QFile file(QStringLiteral(":/padlark/kwin/padlark-active-window.js"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

KwinWorkspace::KwinWorkspace(QDBusConnection bus, const QString& script_dir, QObject* parent)
    : QObject(parent), bus_(bus), script_dir_(script_dir), plugin_(plugin_for(bus.baseService())) {
    // Without a usable bus no object or watcher is set up, and the workspace stays NoKwin for
    // good.
    if (!bus_.isConnected() || !bus_.interface()) {
        set_state(State::NoKwin, QStringLiteral("there is no session bus"));
        return;
    }
    // ExportScriptableSlots exposes the Q_SCRIPTABLE Report slot for the script to call.
    bus_.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots);
    // The watcher catches later owner changes, and the current owner is asked for once right
    // after, so a KWin that is already running is seen too; an invalid reply counts as no owner.
    watcher_ = new QDBusServiceWatcher(QString::fromLatin1(kService), bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { owner_changed(owner); });
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(QString::fromLatin1(kService));
    owner_changed(owner.isValid() ? owner.value() : QString());
}

KwinWorkspace::~KwinWorkspace() {
    // Runs while the bus is still up; it sends nothing unless a script was loaded for the current
    // owner.
    unload();
    if (!script_path_.isEmpty()) QFile::remove(script_path_);
    if (bus_.isConnected()) bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

QString KwinWorkspace::status() const {
    switch (state_) {
        case State::Running: return QStringLiteral("the KWin script reports the active window");
        case State::Loading: return QStringLiteral("the KWin script is being loaded");
        case State::NoKwin:
        case State::Failed: break;
    }
    // Only NoKwin and Failed reach here, each with the problem_ that set_state stored.
    return problem_ + QStringLiteral("; per-app rules see no application");
}

void KwinWorkspace::set_state(State state, const QString& problem) {
    // State and problem are stored even when unchanged, but logging and stateChanged happen only
    // on a change, so a repeated failure with the same text logs one line.
    const bool changed = state != state_ || problem != problem_;
    state_ = state;
    problem_ = problem;
    if (!changed) return;
    if (state == State::NoKwin || state == State::Failed)
        std::fprintf(stderr, "padlark: %s\n", qPrintable(status()));
    Q_EMIT stateChanged();
}

void KwinWorkspace::owner_changed(const QString& owner) {
    // Bumping the generation makes every reply still pending for the earlier owner return early;
    // clearing loaded_ keeps unload() from asking a new KWin to drop a script it never loaded.
    ++generation_;
    loaded_ = false;
    owner_ = owner;
    // A report from the old KWin no longer describes the focus, so it is dropped and listeners are
    // told before loading starts again.
    forget();
    Q_EMIT focusChanged();
    if (owner.isEmpty()) {
        set_state(State::NoKwin, QStringLiteral("KWin is not on the session bus"));
        return;
    }
    load();
}

void KwinWorkspace::load() {
    QString text = shipped_script();
    // The marker check also catches a shipped script that could not be read at all.
    if (!text.contains(QLatin1String(kBusNameMarker))) {
        set_state(State::Failed, QStringLiteral("the KWin script is missing from this build"));
        return;
    }
    // Every marker becomes this connection's unique name, so the script reports to this process
    // and no other.
    text.replace(QLatin1String(kBusNameMarker), bus_.baseService());
    if (script_dir_.isEmpty()) {
        set_state(State::Failed, QStringLiteral("there is no directory to write the KWin script to (neither XDG_RUNTIME_DIR nor HOME is set)"));
        return;
    }
    if (!QDir().mkpath(script_dir_)) {
        set_state(State::Failed, QStringLiteral("cannot make %1 for the KWin script").arg(script_dir_));
        return;
    }
    // Owner-only permissions are applied even when the folder already existed.
    QFile::setPermissions(script_dir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    clean_dead_instances();
    const QString path = QDir(script_dir_).filePath(plugin_ + QStringLiteral(".js"));
    // QSaveFile writes a temporary file and replaces the target only on commit, so KWin never
    // reads a half-written script.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        set_state(State::Failed, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return;
    }
    // Set only after a successful write; the destructor removes whatever this holds.
    script_path_ = path;
    set_state(State::Loading);

    request_load(false);
}

void KwinWorkspace::request_load(bool retried) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QStringLiteral("/Scripting"),
                                                       kScripting, QStringLiteral("loadScript"));
    call << script_path_ << plugin_;
    // The handler compares this captured generation with the current one, so a reply that arrives
    // after KWin changed owner does nothing.
    const int generation = generation_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation, retried](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (generation != generation_) return;
        const QDBusPendingReply<int> reply = *w;
        if (reply.isError()) {
            set_state(State::Failed, QStringLiteral("KWin did not load the script (%1)").arg(reply.error().message()));
            return;
        }
        // A negative id counts as a refusal: the first one gets a single retry after an unload,
        // and a second one is final.
        if (reply.value() < 0 && !retried) {
            // A script of this name is still loaded (this connection's name, so ours, left
            // behind by a failed start): unload it, then load again. KWin takes the calls in order.
            send_unload();
            request_load(true);
            return;
        }
        if (reply.value() < 0) {
            set_state(State::Failed, QStringLiteral("KWin refused to load the script"));
            return;
        }
        // Marked loaded as soon as KWin holds the script, before run succeeds, so the destructor
        // unloads it even if running fails.
        loaded_ = true;
        run(reply.value(), false);
    });
}

// KWin 5.27 and later put a loaded script at /Scripting/ScriptN, earlier versions at /N.
void KwinWorkspace::run(int id, bool numbered_path) {
    // The first attempt uses /Scripting/ScriptN; any error there, not only an unknown path, leads
    // to one retry at /N, and only an error on that becomes Failed.
    const QString path = numbered_path ? QStringLiteral("/%1").arg(id) : QStringLiteral("/Scripting/Script%1").arg(id);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), path, kScript, QStringLiteral("run"));
    const int generation = generation_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation, id, numbered_path](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (generation != generation_) return;
        const QDBusPendingReply<> reply = *w;
        if (!reply.isError()) {
            // An early Report may already have set Running, in which case set_state changes
            // nothing and emits nothing.
            set_state(State::Running);
            return;
        }
        if (!numbered_path) {
            run(id, true);
            return;
        }
        set_state(State::Failed, QStringLiteral("KWin did not run the script (%1)").arg(reply.error().message()));
    });
}

void KwinWorkspace::unload() {
    // loaded_ is cleared before the call, so a second unload sends nothing.
    if (!loaded_ || owner_.isEmpty() || !bus_.isConnected()) return;
    loaded_ = false;
    // Waited for: the application is about to quit, and the call must leave before the bus closes.
    bus_.call(unload_call(plugin_), QDBus::Block, kUnloadTimeoutMs);
}

// One builder serves the blocking unload, send_unload and the cleanup of dead instances; the
// plugin argument picks whose script is dropped.
QDBusMessage KwinWorkspace::unload_call(const QString& plugin) const {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QStringLiteral("/Scripting"), kScripting,
                                                       QStringLiteral("unloadScript"));
    call << plugin;
    return call;
}

// Not waited for: the loadScript that follows goes out after it on the same connection.
void KwinWorkspace::send_unload() { bus_.send(unload_call(plugin_)); }

void KwinWorkspace::Report(const QString& app_id) {
    // A direct C++ call has no D-Bus message whose sender could be checked, so it is ignored.
    if (!calledFromDBus()) return;
    // service() is the caller's unique name, which matches owner_ only for KWin; while owner_ is
    // empty every call is refused.
    if (owner_.isEmpty() || message().service() != owner_) {
        if (!noted_refusal_)
            std::fprintf(stderr, "padlark: ignored an active-window report from %s, which is not KWin\n",
                         qPrintable(message().service()));
        // Only the first refused caller is logged; later ones still get the error reply.
        noted_refusal_ = true;
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only KWin reports the active window"));
        return;
    }
    set_reported(app_id);
    // A report can arrive before the reply to run, so the first one also moves Loading to Running.
    if (state_ == State::Loading) set_state(State::Running);
    Q_EMIT focusChanged();
}

}  // namespace padlark::platform::desktop_shell
