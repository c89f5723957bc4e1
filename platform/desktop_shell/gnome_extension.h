// Padlark's GNOME Shell extension, installed for the user when they ask for it (the General
// page): its files copied to ~/.local/share/gnome-shell/extensions/<uuid>/ in one step (a
// half-copied extension is never visible to the Shell), then switched on through the Shell's
// Extensions interface. A Shell on Wayland reads new extensions only at login; then the
// extension is added to the ones the Shell starts, and the user is told to log out and in.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace padlark::platform::desktop_shell {

class GnomeExtension {
public:
    static constexpr const char* kUuid = "focused-app@quillmere.padlark";

    enum class Outcome { Running, AfterLogin, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString message;  // for the user
    };

    // data_home: $XDG_DATA_HOME, else ~/.local/share (see default_data_home).
    GnomeExtension(QDBusConnection bus, const QString& data_home);
    static QString default_data_home();

    QString directory() const;
    bool installed() const;
    // The Shell's major version from its ShellVersion property; 0 when it does not say.
    int shell_major() const;
    // Puts the files for that Shell version in place, replacing an earlier copy in one step.
    bool write_files(int shell_major, QString* error) const;
    // write_files for the running Shell, then switches the extension on.
    Result install() const;

private:
    bool enable_at_login(QString* error) const;

    QDBusConnection bus_;
    QString data_home_;
};

// The value to give the Shell's "enabled-extensions" key so that it also holds uuid, from the
// key's value as gsettings prints it ("['a@b', 'c@d']", "@as []"); empty when it cannot tell.
QString with_extension_enabled(const QString& gsettings_value, const QString& uuid);

}  // namespace padlark::platform::desktop_shell
