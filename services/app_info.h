// An application's display name and icon from its id, through its desktop entry: the
// "<id>.desktop" file in the applications folders (letter case aside, as application ids are
// compared everywhere else). An id without an entry is named by the id itself, with no icon.
#pragma once

#include <optional>
#include <string>

#include <QIcon>
#include <QString>
#include <QStringList>

namespace padlark::ui {

struct DesktopEntry {
    QString name;  // "Name=" of the [Desktop Entry] group
    QString icon;  // "Icon=": a theme icon name or an absolute path
    QString type;  // "Type=": "Application" for applications
    bool hidden = false;  // "NoDisplay=true" or "Hidden=true": not to be listed
};

// Reads the [Desktop Entry] group of a desktop file's text; none when it has no such group.
std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& text);

struct AppInfo {
    QString name;
    QIcon icon;  // null when there is none
    QString path;  // the desktop entry, empty when none was found
};

// Every occurrence of ".app" taken out of a display name.
QString withoutAppSuffix(QString name);

// The applications folders searched: QStandardPaths' applications locations.
QStringList applicationDirectories();

// The desktop entry file for an id in the given folders (earlier folders win), or empty.
QString findDesktopEntry(const std::string& id, const QStringList& directories);

AppInfo appInfo(const std::string& id, const QStringList& directories = applicationDirectories());

}  // namespace padlark::ui
