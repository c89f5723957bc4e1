/*
 * Implements the fake KWin and GNOME Shell that the tests drive over a private bus. FakeKwin
 * records each loadScript call, reads the named file and exports one FakeKwinScript per successful
 * load. Running a script adds its text to the running list; each report then sends an asynchronous
 * Report call with the active app id to the bus name found in that text, once at run and again on
 * every activate. FakeGnomeShell exports its two adaptors on /org/gnome/Shell, and between
 * start_extension and stop_extension it also exports a FocusedApp object whose changes focus
 * signals. Each fake opens its own named connection, and its destructor closes that connection by
 * the same name.
 */
#include "tests/desktop_shell/fake_shells.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QRegularExpression>

namespace padlark::testing {

namespace {
// The destructors disconnect by these names, not through bus_, so each fake's connection is closed
// by name.
const QString kKwinConnection = QStringLiteral("fake-kwin");
const QString kShellConnection = QStringLiteral("fake-gnome-shell");
const QString kFocusedAppPath = QStringLiteral("/quillmere/padlark/FocusedApp");
const QString kFocusedAppInterface = QStringLiteral("quillmere.padlark.FocusedApp");

// Builds the standard PropertiesChanged signal: the interface name, a map holding the new AppId,
// and an empty list of invalidated properties. focus sends it from the Shell's connection and
// emit_app_id_as sends it from any other, so a receiver can tell the two apart only by sender.
QDBusMessage app_id_changed(const QString& app_id) {
    QDBusMessage signal = QDBusMessage::createSignal(kFocusedAppPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << kFocusedAppInterface << QVariantMap{{QStringLiteral("AppId"), app_id}} << QStringList();
    return signal;
}
}  // namespace

// The text joins the running list, so later activate calls report through this script too; the
// immediate report matches a script that sends the current window as soon as it starts.
void FakeKwinScript::run() {
    ++kwin_->runs;
    kwin_->running_ << text_;
    kwin_->report(text_);
}

FakeKwin::FakeKwin(const QString& address, bool numbered_paths)
    : bus_(QDBusConnection::connectToBus(address, kKwinConnection)), numbered_(numbered_paths) {
    // Registered before appear, so /Scripting is already served when org.kde.KWin becomes visible
    // to watchers.
    bus_.registerObject(QStringLiteral("/Scripting"), this, QDBusConnection::ExportAllSlots);
    appear();
}

FakeKwin::~FakeKwin() {
    // The scripts are created without a parent, so they are deleted here.
    qDeleteAll(scripts_);
    QDBusConnection::disconnectFromBus(kKwinConnection);
}

bool FakeKwin::appear() { return bus_.registerService(QStringLiteral("org.kde.KWin")); }

void FakeKwin::vanish() {
    // A KWin that goes away forgets its scripts.
    running_.clear();
    // Scripts stay exported and in scripts_, but with the running list emptied a new run is needed
    // before activations report again.
    bus_.unregisterService(QStringLiteral("org.kde.KWin"));
}

int FakeKwin::loadScript(const QString& path, const QString& plugin) {
    // With stale_plugin set, a load fails with -1 and records nothing; unloadScript clears the
    // flag, so a retry after an unload succeeds.
    if (stale_plugin) return -1;
    loaded_paths << path;
    loaded_plugins << plugin;
    QFile file(path);
    // An unreadable file is recorded as empty text, which keeps script_texts aligned with
    // loaded_paths.
    script_texts << (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
    // The id counts successful loads from 1, so it keeps rising after unloads. For example, the
    // first script goes to /1 with numbered paths and to /Scripting/Script1 otherwise.
    const int id = static_cast<int>(loaded_paths.size());
    auto* script = new FakeKwinScript(this, script_texts.last());
    scripts_ << script;
    const QString object = numbered_ ? QStringLiteral("/%1").arg(id) : QStringLiteral("/Scripting/Script%1").arg(id);
    bus_.registerObject(object, script, QDBusConnection::ExportAllSlots);
    return id;
}

bool FakeKwin::unloadScript(const QString& plugin) {
    unloaded_plugins << plugin;
    stale_plugin = false;
    return true;
}

void FakeKwin::activate(const QString& app_id) {
    active = app_id;
    // Every script run so far reports, so a script run twice would report twice.
    for (const QString& text : running_) report(text);
}

// What callDBus in the script does: a call to the bus name the script holds.
void FakeKwin::report(const QString& script_text) {
    static const QRegularExpression name(QStringLiteral("var padlarkBusName = \"([^\"]*)\";"));
    // The target is the quoted name in the script's assignment line; text without that line gives
    // an empty target.
    const QString target = name.match(script_text).captured(1);
    QDBusMessage call = QDBusMessage::createMethodCall(target, QStringLiteral("/quillmere/padlark/ActiveWindow"),
                                                       QStringLiteral("quillmere.padlark.ActiveWindow"), QStringLiteral("Report"));
    call << active;
    // The call is asynchronous, so the fake never blocks on a receiver that may share its thread;
    // errors reach report_errors only once the event loop runs.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) report_errors << w->error().name();
    });
}

FakeShellInterface::FakeShellInterface(FakeGnomeShell* shell) : QDBusAbstractAdaptor(shell), shell_(shell) {}
QString FakeShellInterface::shellVersion() const { return shell_->version; }

FakeExtensionsInterface::FakeExtensionsInterface(FakeGnomeShell* shell) : QDBusAbstractAdaptor(shell), shell_(shell) {}
bool FakeExtensionsInterface::EnableExtension(const QString& uuid) {
    shell_->enable_calls << uuid;
    return shell_->loads_live;
}

FakeGnomeShell::FakeGnomeShell(const QString& address, const QString& shell_version)
    : version(shell_version), bus_(QDBusConnection::connectToBus(address, kShellConnection)) {
    // Both adaptors are children of the shell, and ExportAdaptors below publishes both on the one
    // path.
    new FakeShellInterface(this);
    new FakeExtensionsInterface(this);
    bus_.registerObject(QStringLiteral("/org/gnome/Shell"), this, QDBusConnection::ExportAdaptors);
    appear();
}

FakeGnomeShell::~FakeGnomeShell() { QDBusConnection::disconnectFromBus(kShellConnection); }

bool FakeGnomeShell::appear() { return bus_.registerService(QStringLiteral("org.gnome.Shell")); }

void FakeGnomeShell::vanish() {
    // Stopping the extension here means that after appear, the FocusedApp object is served only
    // once start_extension is called again.
    stop_extension();
    bus_.unregisterService(QStringLiteral("org.gnome.Shell"));
}

void FakeGnomeShell::start_extension(const QString& app_id) {
    // The object is registered only on the first start; a later start while running only changes
    // the value and sends no signal.
    extension_.app_id = app_id;
    if (!extension_running_)
        bus_.registerObject(kFocusedAppPath, &extension_, QDBusConnection::ExportAllProperties);
    extension_running_ = true;
}

void FakeGnomeShell::stop_extension() {
    if (extension_running_) bus_.unregisterObject(kFocusedAppPath);
    extension_running_ = false;
}

void FakeGnomeShell::focus(const QString& app_id) {
    // The property changes and the signal goes out even while the extension is stopped.
    extension_.app_id = app_id;
    bus_.send(app_id_changed(app_id));
}

void emit_app_id_as(QDBusConnection from, const QString& app_id) { from.send(app_id_changed(app_id)); }

}  // namespace padlark::testing
