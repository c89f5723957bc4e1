/*
 * Reads, writes and removes one XDG autostart desktop entry in a chosen folder, which defaults to
 * the user's config autostart folder. isEnabled parses the file on disk each call, so after
 * registerItem or unregisterItem it reports the file's real state rather than a remembered flag.
 * registerItem builds the whole entry with entryText, whose Exec value comes from quoteExec, and
 * replaces the file in one step.
 */
#include "app_core/login_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace padlark::app {

namespace {
constexpr auto kFileName = "quillmere.padlark.desktop";

// Desktop entries escape with backslashes inside string values.
QString escapeValue(QString s) {
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\n', QStringLiteral("\\n"));
    return s;
}
}  // namespace

AutostartEntry::AutostartEntry(QString program, QString autostartDir)
    : program_(std::move(program)), dir_(autostartDir.isEmpty() ? defaultDirectory() : std::move(autostartDir)) {}

QString AutostartEntry::defaultDirectory() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored as if unset, so "cfg" falls back to ~/.config.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString AutostartEntry::path() const { return dir_ + u'/' + QLatin1String(kFileName); }

QString AutostartEntry::quoteExec(const QString& program) {
    // Inside a quoted argument, ", `, $ and \ take a backslash; then the whole value is escaped
    // once more as a string, and % is doubled because it starts field codes.
    QString quoted;
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    quoted = escapeValue(quoted);
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

QString AutostartEntry::entryText(const QString& program) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Padlark\n"
               "Comment=Use a Siri Remote with this computer\n"
               "Exec=%1\n"
               "Icon=input-touchpad\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(quoteExec(program));
}

bool AutostartEntry::isEnabled() const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    // Only keys inside the [Desktop Entry] group count; a Hidden=true in another group leaves the
    // entry enabled.
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true")) return false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")) return false;
    }
    // A readable file with no disabling key counts as enabled; a missing or unreadable one
    // returned false above.
    return true;
}

bool AutostartEntry::registerItem(QString* error) {
    if (!QDir().mkpath(dir_)) {
        if (error) *error = QStringLiteral("cannot create the folder %1").arg(dir_);
        return false;
    }
    // QSaveFile writes beside the target and commit swaps it in, so a failed write leaves any
    // earlier entry whole.
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error) *error = file.errorString();
        return false;
    }
    file.write(entryText(program_).toUtf8());
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool AutostartEntry::unregisterItem(QString* error) {
    QFile file(path());
    // An absent entry already means not registered, so removing twice succeeds.
    if (!file.exists()) return true;
    if (!file.remove()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace padlark::app
