/*
 * Resolves an application id to a display name and icon. findDesktopEntry finds the id's desktop
 * file, parseDesktopEntry reads its [Desktop Entry] group, and appInfo puts them together. At each
 * failure, appInfo keeps the id as the name and leaves the icon null.
 */
#include "services/app_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace padlark::ui {

// Groups before [Desktop Entry] are skipped, and any header after it ends parsing. For each key,
// the first non-empty value wins: "Name=Files" then "Name=Other" gives "Files". Localized keys
// such as "Name[de]" match none of the names here.
std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& text) {
    std::optional<DesktopEntry> entry;
    bool inGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            if (inGroup) break;  // only the first [Desktop Entry] group counts
            inGroup = line == "[Desktop Entry]";
            if (inGroup) entry.emplace();
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf('=');
        // eq <= 0 covers both a line without '=' and one with an empty key.
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq).trimmed();
        const QString value = QString::fromUtf8(line.mid(eq + 1).trimmed());
        // Only the exact value "true" marks the entry hidden; any other value leaves it as it was.
        if (key == "Name" && entry->name.isEmpty()) entry->name = value;
        else if (key == "Icon" && entry->icon.isEmpty()) entry->icon = value;
        else if (key == "Type" && entry->type.isEmpty()) entry->type = value;
        else if ((key == "NoDisplay" || key == "Hidden") && value == QStringLiteral("true")) entry->hidden = true;
    }
    return entry;
}

QString withoutAppSuffix(QString name) { return name.remove(QStringLiteral(".app")); }

QStringList applicationDirectories() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// Each folder is tried for the exact file name, then for a name differing only in case, before the
// next folder. So "Foo.desktop" in the first folder beats an exact "foo.desktop" in the second.
QString findDesktopEntry(const std::string& id, const QStringList& directories) {
    if (id.empty()) return {};
    const QString qid = QString::fromStdString(id);
    // An id is a file name, never a path: one with a separator or a dot-dot names no entry.
    if (qid.contains(QLatin1Char('/')) || qid.contains(QStringLiteral(".."))) return {};
    const QString wanted = qid + QStringLiteral(".desktop");
    for (const QString& directory : directories) {
        const QString exact = QDir(directory).filePath(wanted);
        if (QFileInfo(exact).isFile()) return exact;
        const QStringList files = QDir(directory).entryList({QStringLiteral("*.desktop")}, QDir::Files);
        for (const QString& file : files)
            if (file.compare(wanted, Qt::CaseInsensitive) == 0) return QDir(directory).filePath(file);
    }
    return {};
}

// At most 256 KiB of the file is read. An absolute icon path must be an existing file, and a theme
// name must exist in the current theme; otherwise the icon stays null.
AppInfo appInfo(const std::string& id, const QStringList& directories) {
    AppInfo info;
    info.name = QString::fromStdString(id);
    info.path = findDesktopEntry(id, directories);
    if (info.path.isEmpty()) return info;
    QFile file(info.path);
    if (!file.open(QIODevice::ReadOnly)) return info;
    const std::optional<DesktopEntry> entry = parseDesktopEntry(file.read(256 * 1024));
    if (!entry) return info;
    if (!entry->name.isEmpty()) info.name = withoutAppSuffix(entry->name);
    if (!entry->icon.isEmpty()) {
        if (QDir::isAbsolutePath(entry->icon)) {
            if (QFileInfo(entry->icon).isFile()) info.icon = QIcon(entry->icon);
        } else if (QIcon::hasThemeIcon(entry->icon)) {
            info.icon = QIcon::fromTheme(entry->icon);
        }
    }
    return info;
}

}  // namespace padlark::ui
