// Stand-ins for KWin and GNOME Shell on a private D-Bus bus started by the test, each on its own
// connection (so with its own unique name, as the real ones have):
//  - FakeKwin owns "org.kde.KWin" and offers /Scripting. A loaded script, once run, behaves as
//    Padlark's script does in KWin: it reports the active window to the bus name written into
//    the loaded file, at once and on every activation.
//  - FakeGnomeShell owns "org.gnome.Shell", offers the Shell's version and Extensions interface
//    at /org/gnome/Shell and, while "the extension runs", the extension's object with its
//    property and change signal.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

namespace padlark::testing {

class FakeKwin;

class FakeKwinScript : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")
public:
    FakeKwinScript(FakeKwin* kwin, QString text) : kwin_(kwin), text_(std::move(text)) {}
public Q_SLOTS:
    void run();

private:
    FakeKwin* kwin_;
    QString text_;  // the loaded file's text
};

class FakeKwin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    // numbered_paths: put scripts at /N (KWin before 5.27) instead of /Scripting/ScriptN.
    FakeKwin(const QString& address, bool numbered_paths);
    ~FakeKwin() override;

    bool appear();
    void vanish();
    // The user activates a window: running scripts report it.
    void activate(const QString& app_id);

    QStringList loaded_paths;     // the file each loadScript named
    QStringList loaded_plugins;
    QStringList unloaded_plugins;
    QStringList script_texts;     // what those files held when loaded
    QStringList report_errors;    // errors Padlark answered a report with
    QString active = QStringLiteral("org.kde.dolphin");
    int runs = 0;
    bool stale_plugin = false;    // the next loadScript finds a script of that name still loaded

public Q_SLOTS:
    int loadScript(const QString& path, const QString& plugin);
    bool unloadScript(const QString& plugin);

private:
    friend class FakeKwinScript;
    void report(const QString& script_text);
    QDBusConnection bus_;
    bool numbered_;
    QStringList running_;  // texts of the scripts that were run
    QList<FakeKwinScript*> scripts_;
};

class FakeGnomeShell;

class FakeShellInterface : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell")
    Q_PROPERTY(QString ShellVersion READ shellVersion)
public:
    explicit FakeShellInterface(FakeGnomeShell* shell);
    QString shellVersion() const;

private:
    FakeGnomeShell* shell_;
};

class FakeExtensionsInterface : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.Extensions")
public:
    explicit FakeExtensionsInterface(FakeGnomeShell* shell);
public Q_SLOTS:
    bool EnableExtension(const QString& uuid);

private:
    FakeGnomeShell* shell_;
};

class FakeFocusedApp : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "quillmere.padlark.FocusedApp")
    Q_PROPERTY(QString AppId READ appId)
public:
    explicit FakeFocusedApp(QObject* parent) : QObject(parent) {}
    QString appId() const { return app_id; }
    QString app_id;
};

class FakeGnomeShell : public QObject {
    Q_OBJECT
public:
    FakeGnomeShell(const QString& address, const QString& version);
    ~FakeGnomeShell() override;

    bool appear();
    void vanish();
    // The extension starts (its object appears) or stops.
    void start_extension(const QString& app_id);
    void stop_extension();
    // The focus moves: the property changes and the change is signalled.
    void focus(const QString& app_id);

    QString version;
    QStringList enable_calls;  // the uuid of each EnableExtension
    bool loads_live = true;    // EnableExtension succeeds (the Shell knows the extension)

private:
    QDBusConnection bus_;
    FakeFocusedApp extension_{this};  // a child, so it moves with the Shell to another thread
    bool extension_running_ = false;
};

// Emits a PropertiesChanged for the extension's object from a connection of its own, as any
// program on the bus could.
void emit_app_id_as(QDBusConnection from, const QString& app_id);

}  // namespace padlark::testing
