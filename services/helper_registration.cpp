/*
 * Queries and enables the voice helper's systemd unit. state asks systemctl whether the unit is
 * enabled and active, and maps the answers to a VoiceCheck. enable runs systemctl through pkexec
 * in the background and reports through a callback. Programs are looked up only in the fixed
 * system folders.
 */
#include "services/helper_registration.h"

#include <QProcess>
#include <QStandardPaths>

#include "voice/stream/helper_service.h"

namespace padlark::ui {

namespace {
constexpr int kQueryTimeoutMs = 2000;

// `systemctl VERB UNIT`'s first line of output, empty when it could not run in time.
QString systemctl(const char* verb) {
    const QString program = systemProgram(QStringLiteral("systemctl"));
    if (program.isEmpty()) return {};
    QProcess process;
    process.start(program, {QString::fromLatin1(verb), QString::fromLatin1(padlark::voice::kHelperUnit)});
    // On timeout, the process is killed and briefly waited for before the QProcess goes away. The
    // empty answer makes state() report missing.
    if (!process.waitForFinished(kQueryTimeoutMs)) {
        process.kill();
        process.waitForFinished(200);
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}
}  // namespace

// PATH is not searched, so a program installed only elsewhere counts as missing.
QString systemProgram(const QString& name) {
    static const QStringList kSystemDirs = {QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
                                            QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    return QStandardPaths::findExecutable(name, kSystemDirs);
}

QString pkexecMissingMessage() {
    return QStringLiteral("pkexec isn't installed, so Padlark can't ask for permission. Run as root: systemctl "
                          "enable --now ") +
           QString::fromLatin1(padlark::voice::kHelperUnit);
}

// "enabled" or "enabled-runtime" counts as enabled. Enabled but not active gives needsApproval.
// Anything else, including an empty answer after a failure or timeout, gives missing.
VoiceCheck SystemdHelperRegistration::state() {
    const QString enabled = systemctl("is-enabled");
    if (enabled != QStringLiteral("enabled") && enabled != QStringLiteral("enabled-runtime"))
        return VoiceCheck::missing;
    return systemctl("is-active") == QStringLiteral("active") ? VoiceCheck::ok : VoiceCheck::needsApproval;
}

// done gets an empty string on success and a message otherwise. The process has no parent and
// frees itself with deleteLater in whichever handler reports.
void SystemdHelperRegistration::enable(std::function<void(const QString& error)> done) {
    const QString pkexec = systemProgram(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        done(pkexecMissingMessage());
        return;
    }
    const QString program = systemProgram(QStringLiteral("systemctl"));
    if (program.isEmpty()) {
        done(QStringLiteral("systemctl isn't installed, so the voice helper can't be started."));
        return;
    }
    auto* process = new QProcess;
    QObject::connect(process, &QProcess::finished, process,
                     [process, done](int code, QProcess::ExitStatus status) {
                         QString error;
                         // A crash or a non-zero exit is an error. Stderr is preferred; a silent
                         // exit with code 1 gives "pkexec ended with status 1".
                         if (status != QProcess::NormalExit || code != 0) {
                             error = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
                             if (error.isEmpty()) error = QStringLiteral("pkexec ended with status %1").arg(code);
                         }
                         process->deleteLater();
                         done(error);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError e) {
        // Only a failure to start is reported here; other process errors are left to the finished
        // handler.
        if (e != QProcess::FailedToStart) return;
        const QString error = process->errorString();
        process->deleteLater();
        done(error);
    });
    process->start(pkexec, {program, QStringLiteral("enable"),
                            QStringLiteral("--now"), QString::fromLatin1(padlark::voice::kHelperUnit)});
}

}  // namespace padlark::ui
