#pragma once
// A dbus-daemon of a test's own, so that names the test claims never meet the user's session.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

namespace padlark::testing {

class PrivateSessionBus {
public:
    ~PrivateSessionBus() { stop(); }
    // Starts the daemon; returns what went wrong, or an empty string once it listens.
    QString start() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return QStringLiteral("dbus-daemon is needed (scripts/install-deps.sh installs it)");
        process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!process_.waitForStarted()) return QStringLiteral("dbus-daemon did not start");
        if (!process_.waitForReadyRead(10000)) return QStringLiteral("dbus-daemon printed no address");
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
        return address_.isEmpty() ? QStringLiteral("dbus-daemon printed an empty address") : QString();
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished();
    }
    const QString& address() const { return address_; }

    // The environment for Padlark started as a child: this bus, a home of its own, and no display.
    QProcessEnvironment program_environment(const QString& home) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

private:
    QProcess process_;
    QString address_;
};

}  // namespace padlark::testing
