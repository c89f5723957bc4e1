/*
 * Installs the GNOME Shell extension from files built into the program. write_files reads
 * metadata.json and one of two scripts, chosen by the Shell's major version, from the resources.
 * It writes them into a temporary directory beside the target, opens up its permissions and swaps
 * it into place. install asks the Shell for its version over D-Bus, writes the files, then calls
 * EnableExtension. If that call fails, enable_at_login runs gsettings to add the uuid to the
 * Shell's enabled-extensions list, using with_extension_enabled to edit the printed list.
 */
#include "platform/desktop_shell/gnome_extension.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

namespace padlark::platform::desktop_shell {

namespace {
// Upper bound, in milliseconds, of each blocking D-Bus call here (ShellVersion and
// EnableExtension).
constexpr int kCallTimeoutMs = 5000;
// Each gsettings process gets this long to finish; a process still running then counts as a
// failure.
constexpr int kGsettingsTimeoutMs = 5000;
const QString kShell = QStringLiteral("org.gnome.Shell");
const QString kShellPath = QStringLiteral("/org/gnome/Shell");
const QString kEnabledKey = QStringLiteral("enabled-extensions");

// An absent resource yields an empty array, which write_files reports as files missing from the
// build.
QByteArray resource(const QString& name) {
    QFile file(QStringLiteral(":/padlark/gnome-shell/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QSaveFile writes to a temporary file and renames it only on commit, so a short write or a failed
// commit leaves no partial file at path.
bool write_file(const QString& path, const QByteArray& data, QString* error) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit()) return true;
    *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
}

// Swaps two directories in one step where the file system can; else moves the old one aside
// first (a moment without the extension, never a mix of old and new files).
bool swap_in(const QString& staged, const QString& target, QString* error) {
    const QByteArray from = QFile::encodeName(staged), to = QFile::encodeName(target);
    // NOREPLACE succeeds only when nothing is at target yet, as on a first install.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    // The target exists, so it is exchanged with the staged directory in one step; the staged path
    // then names the old copy.
    if (errno == EEXIST &&
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return true;
    // These errors mean the kernel or file system lacks renameat2 or these flags, so plain renames
    // are used instead.
    if (errno == EINVAL || errno == ENOSYS) {
        const QString aside = staged + QStringLiteral(".old");
        const QByteArray old = QFile::encodeName(aside);
        const bool had = QFileInfo::exists(target);
        // With no earlier copy, only the staged directory is renamed; otherwise the old copy moves
        // aside first.
        if ((!had || std::rename(to.constData(), old.constData()) == 0) && std::rename(from.constData(), to.constData()) == 0) {
            if (had) QDir(aside).removeRecursively();
            return true;
        }
    }
    *error = QStringLiteral("cannot put %1 in place: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}
}  // namespace

// Example: "['a@b']" with uuid "x@y" gives "['a@b', 'x@y']"; "@as []" gives "['x@y']"; text not
// wrapped in brackets gives empty.
QString with_extension_enabled(const QString& gsettings_value, const QString& uuid) {
    const QString value = gsettings_value.trimmed();
    const QString quoted = QLatin1Char('\'') + uuid + QLatin1Char('\'');
    if (value == QLatin1String("@as []") || value == QLatin1String("[]")) return QLatin1Char('[') + quoted + QLatin1Char(']');
    if (!value.startsWith(QLatin1Char('[')) || !value.endsWith(QLatin1Char(']'))) return {};
    // The quoted uuid is already listed, so the value comes back unchanged and enabling twice adds
    // no duplicate.
    if (value.contains(quoted)) return value;
    return value.chopped(1) + QStringLiteral(", ") + quoted + QLatin1Char(']');
}

GnomeExtension::GnomeExtension(QDBusConnection bus, const QString& data_home) : bus_(bus), data_home_(data_home) {}

QString GnomeExtension::default_data_home() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used; an empty or relative one falls back to
    // ~/.local/share.
    if (xdg.startsWith(QLatin1Char('/'))) return xdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString GnomeExtension::directory() const {
    return data_home_ + QStringLiteral("/gnome-shell/extensions/") + QLatin1String(kUuid);
}

// Presence of metadata.json alone counts as installed.
bool GnomeExtension::installed() const { return QFileInfo::exists(directory() + QStringLiteral("/metadata.json")); }

int GnomeExtension::shell_major() const {
    QDBusMessage get = QDBusMessage::createMethodCall(kShell, kShellPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kShell << QStringLiteral("ShellVersion");
    const QDBusReply<QDBusVariant> reply = bus_.call(get, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) return 0;
    // "45.2" is cut at the first dot to "45" and gives 45; an invalid reply or text that is not a
    // number gives 0.
    return reply.value().variant().toString().section(QLatin1Char('.'), 0, 0).toInt();
}

bool GnomeExtension::write_files(int shell_major, QString* error) const {
    // Shells before 45 load scripts, later ones modules: the same extension in both forms.
    const QByteArray metadata = resource(QStringLiteral("metadata.json"));
    // An unknown version (0) gets the module form; only 1 to 44 get the script form. Either is
    // written as extension.js.
    const QByteArray script =
        resource(shell_major > 0 && shell_major < 45 ? QStringLiteral("extension-43.js") : QStringLiteral("extension.js"));
    if (metadata.isEmpty() || script.isEmpty()) {
        *error = QStringLiteral("the extension's files are missing from this build");
        return false;
    }
    const QString parent = QFileInfo(directory()).path();
    if (!QDir().mkpath(parent)) {
        *error = QStringLiteral("cannot make %1").arg(parent);
        return false;
    }
    // Staged in the same parent so the swap is a rename within one file system, which rename
    // cannot do across file systems.
    QTemporaryDir staged(parent + QStringLiteral("/.") + QLatin1String(kUuid) + QStringLiteral("-XXXXXX"));
    if (!staged.isValid()) {
        *error = QStringLiteral("cannot write in %1: %2").arg(parent, staged.errorString());
        return false;
    }
    // QTemporaryDir makes it private; the Shell runs as the same user, and 0755 is what
    // extensions installed by the desktop's own tools get.
    QFile::setPermissions(staged.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    if (!write_file(staged.filePath(QStringLiteral("metadata.json")), metadata, error) ||
        !write_file(staged.filePath(QStringLiteral("extension.js")), script, error))
        return false;
    // After the swap the temporary directory holds the old copy, removed with it.
    return swap_in(staged.path(), directory(), error);
}

GnomeExtension::Result GnomeExtension::install() const {
    Result result;
    // Result starts as Failed, so a failed write returns Failed with write_files' message.
    if (!write_files(shell_major(), &result.message)) return result;
    QDBusMessage enable =
        QDBusMessage::createMethodCall(kShell, kShellPath, QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("EnableExtension"));
    enable << QString::fromLatin1(kUuid);
    const QDBusReply<bool> reply = bus_.call(enable, QDBus::Block, kCallTimeoutMs);
    if (reply.isValid() && reply.value()) {
        result.outcome = Outcome::Running;
        result.message = QStringLiteral("The extension is installed and running: per-app rules now see the focused application.");
        return result;
    }
    // The Shell has not read the new files: it starts the extension at the next login once it
    // is among the enabled ones.
    QString why;
    // Both branches report AfterLogin because the files are in place either way; only the message
    // differs.
    if (enable_at_login(&why)) {
        result.outcome = Outcome::AfterLogin;
        result.message = QStringLiteral("The extension is installed. GNOME Shell starts it at your next login: log out and back in.");
    } else {
        result.outcome = Outcome::AfterLogin;
        result.message = QStringLiteral("The extension is installed, but it could not be switched on (%1). "
                                        "Log out and back in, then press Install… again.")
                             .arg(why);
    }
    return result;
}

bool GnomeExtension::enable_at_login(QString* error) const {
    QProcess get;
    // The lowercased bus name, "org.gnome.shell", is the gsettings schema that holds the key.
    get.start(QStringLiteral("gsettings"), {QStringLiteral("get"), kShell.toLower(), kEnabledKey});
    if (!get.waitForFinished(kGsettingsTimeoutMs) || get.exitStatus() != QProcess::NormalExit || get.exitCode() != 0) {
        *error = QStringLiteral("gsettings could not read the enabled extensions");
        return false;
    }
    // The list gsettings printed is edited in place, keeping every other extension already
    // enabled.
    const QString value = with_extension_enabled(QString::fromUtf8(get.readAllStandardOutput()), QLatin1String(kUuid));
    if (value.isEmpty()) {
        *error = QStringLiteral("gsettings printed a list Padlark does not understand");
        return false;
    }
    QProcess set;
    // The whole list is written back as one value.
    set.start(QStringLiteral("gsettings"), {QStringLiteral("set"), kShell.toLower(), kEnabledKey, value});
    if (!set.waitForFinished(kGsettingsTimeoutMs) || set.exitStatus() != QProcess::NormalExit || set.exitCode() != 0) {
        *error = QStringLiteral("gsettings could not write the enabled extensions");
        return false;
    }
    return true;
}

}  // namespace padlark::platform::desktop_shell
