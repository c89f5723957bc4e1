/*
 * Detects a tray host in two ways and reports true when either finds one. The StatusNotifier check
 * first asks the session bus whether the watcher's name is owned. It then makes one blocking
 * Properties.Get call, capped at kAskMs, for IsStatusNotifierHostRegistered; any failure or
 * missing answer counts as no host. The X11 check opens the display and looks for an owner of the
 * default screen's tray selection.
 */
#include "platform/qt/tray_host.h"

#include <cstdlib>
#include <string>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusReply>
#include <QVariant>

#ifdef PADLARK_HAVE_LINUX_BACKEND
#include "platform/linux/x11_connection.h"
#endif

namespace padlark::platform::qt {

namespace {
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr int kAskMs = 1000;  // a watcher that does not answer within this is as good as none
}  // namespace

bool statusNotifierHostPresent(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    // An invalid reply from the bus daemon is treated the same as an unowned name.
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcher));
    if (!owned.isValid() || !owned.value()) return false;
    // A watcher may run with nothing that draws the icons (a panel that crashed, a daemon left
    // behind); it says so in this property.
    QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcher), QString::fromLatin1(kWatcherPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << QString::fromLatin1(kWatcher) << QStringLiteral("IsStatusNotifierHostRegistered");
    // A watcher that stays silent past kAskMs produces an error reply, which the type check below
    // turns into false.
    const QDBusMessage reply = QDBusConnection(bus).call(ask, QDBus::Block, kAskMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool x11SystemTrayPresent(const char* display_name) {
#ifdef PADLARK_HAVE_LINUX_BACKEND
    const char* name = display_name ? display_name : std::getenv("DISPLAY");
    if (!name || !*name) return false;
    padlark::platform::linux_os::X11Connection x(name);
    if (!x.ok()) return false;
    // The selection is per screen: for default screen 0 this names _NET_SYSTEM_TRAY_S0.
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x.display()));
    return XGetSelectionOwner(x.display(), x.atom(selection.c_str())) != None;
#else
    (void)display_name;
    return false;
#endif
}

// The bus is asked first, so the X11 connection is opened only when no StatusNotifier host
// answers.
bool trayHostPresent() { return statusNotifierHostPresent(QDBusConnection::sessionBus()) || x11SystemTrayPresent(); }

}  // namespace padlark::platform::qt
