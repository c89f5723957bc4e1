// Presses keys in a GNOME session through mutter's own remote desktop (a session of
// org.gnome.Mutter.RemoteDesktop, which asks nobody): the real-desktop runs answer the desktop
// portal's consent dialog with it, as a person at the keyboard would.
//
// Reads X keysyms in hex, one a line, from standard input; presses and releases each and
// answers "ok" or "error: ..." on standard output. The session ends with the input.
#include <cstdio>
#include <cstring>
#include <string>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace {
const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");

QDBusMessage session_call(const QString& path, const char* method) {
    return QDBusMessage::createMethodCall(kService, path, kSessionInterface, QString::fromLatin1(method));
}

bool answered(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage) return true;
    std::printf("error: %s\n", qPrintable(reply.errorMessage()));
    std::fflush(stdout);
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusReply<QDBusObjectPath> made = bus.call(QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), kService, QStringLiteral("CreateSession")));
    if (!made.isValid()) {
        std::fprintf(stderr, "padlark_mutter_keys: no remote desktop session: %s\n", qPrintable(made.error().message()));
        return 1;
    }
    const QString path = made.value().path();
    if (!answered(bus.call(session_call(path, "Start")))) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const unsigned keysym = static_cast<unsigned>(std::strtoul(line, nullptr, 16));
        if (!keysym) continue;
        bool ok = true;
        for (const bool down : {true, false}) {
            QDBusMessage press = session_call(path, "NotifyKeyboardKeysym");
            press << keysym << down;
            ok = ok && answered(bus.call(press));
        }
        if (ok) std::printf("ok\n");
        std::fflush(stdout);
    }
    bus.call(session_call(path, "Stop"));
    return 0;
}
