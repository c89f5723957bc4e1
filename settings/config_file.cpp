#include "settings/config_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include "platform/private_files.h"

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
    // A failure shows up when the file is written.
    platform::make_private_folder(QFile::encodeName(info.absolutePath()).toStdString());

    const QString backup = info.absoluteDir().filePath(QStringLiteral("config.before-app"));
    // Best effort; the copy holds what the file does, so it is as private.
    if (info.exists() && !QFileInfo::exists(backup) && QFile::copy(path, backup))
        QFile::setPermissions(backup, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The file holds the user's shell commands and the portal's token: it is the user's alone,
    // also when an older one was readable by others.
    if (!platform::make_private(file.handle())) {
        *error = QStringLiteral("cannot make %1 private: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        file.cancelWriting();
        return false;
    }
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
