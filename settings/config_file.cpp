#include "settings/config_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace padlark::settings {

QString defaultConfigPath() { return QDir::homePath() + QStringLiteral("/.config/padlark/config"); }

std::string readConfigFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {};
    return bytes.toStdString();
}

bool writeConfigFile(const QString& path, const std::string& text, QString* error) {
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());  // a failure shows up when the file is written

    const QString backup = info.absoluteDir().filePath(QStringLiteral("config.before-app"));
    if (info.exists() && !QFileInfo::exists(backup)) QFile::copy(path, backup);  // best effort

    const bool created = !info.exists();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The file holds the user's shell commands: a new one is the user's alone. An existing
    // file keeps the mode it has.
    if (created) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace padlark::settings
