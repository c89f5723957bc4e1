// Presses keys in a GNOME session through mutter's own remote desktop (a session of
// org.gnome.Mutter.RemoteDesktop, which asks nobody): the real-desktop runs answer the desktop
// portal's consent dialog with it, as a person at the keyboard would.
//
// Reads chords from standard input, one a line: X keysyms in hex separated by spaces ("ffe9 ff09"
// is Alt+Tab), pressed in that order and released in reverse; answers "ok" or "error: ..." on
// standard output. The session ends with the input.
#include <cstdio>

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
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
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        QList<unsigned> chord;
        for (const QByteArray& word : QByteArray(line).simplified().split(' '))
            if (const unsigned keysym = word.toUInt(nullptr, 16)) chord << keysym;
        if (chord.isEmpty()) continue;
        bool ok = true;
        auto press = [&](unsigned keysym, bool down) {
            QDBusMessage call = session_call(path, "NotifyKeyboardKeysym");
            call << keysym << down;
            ok = ok && answered(bus.call(call));
        };
        for (const unsigned keysym : chord) press(keysym, true);
        for (auto it = chord.crbegin(); it != chord.crend(); ++it) press(*it, false);
        if (ok) std::printf("ok\n");
        std::fflush(stdout);
    }
    bus.call(session_call(path, "Stop"));
    return 0;
}
