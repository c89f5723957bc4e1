/*
 * Runs a private dbus-daemon for the tests and serves a fake RemoteDesktop portal on it.
 * PrivateBus writes a bus configuration to a temporary file, starts the daemon through a shell
 * pipe, and reads back its address and pid; its destructor stops the daemon. FakePortal exports
 * its slots and its version property on a named connection to that bus, then takes the portal's
 * service name. CreateSession sets the session path that live() checks and close_session() clears.
 * The session methods answer with a request path and send the Response signal afterwards, while
 * input calls are held as delayed replies and released in timed batches that append to calls.
 */
#include "tests/portal/fake_portal.h"

#include <cstdio>
#include <csignal>
#include <utility>

#include <QDBusConnectionInterface>
#include <QFile>
#include <QDBusMessage>
#include <QTimer>

namespace padlark::testing {

// A session bus that starts nothing on demand: with the machine's own service folders, a name a
// test left free (the portal's, KWin's) would start whatever real program is installed for it.
PrivateBus::PrivateBus() {
    // If the temporary file cannot be opened, address_ stays empty and ok() reports the bus as
    // missing.
    if (!config_.open()) return;
    config_.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    config_.close();
    // --fork lets popen's pipe reach end of file once the parent exits. Both the address and the
    // pid are printed on standard output, read below as the first and second lines; stderr is
    // discarded.
    const QByteArray command = "dbus-daemon --config-file=" + QFile::encodeName(config_.fileName()) +
                               " --fork --print-address=1 --print-pid=1 2>/dev/null";
    std::FILE* p = popen(command.constData(), "r");
    if (!p) return;
    char line[512];
    QString address;
    long pid = 0;
    // fgets keeps the newline, and trimmed() removes it from the address.
    if (std::fgets(line, sizeof line, p)) address = QString::fromUtf8(line).trimmed();
    if (std::fgets(line, sizeof line, p)) pid = std::atol(line);
    pclose(p);
    // Only when both lines were read does the bus count as started, so a partial result leaves
    // ok() false and the destructor kills nothing.
    if (pid > 0 && !address.isEmpty()) {
        address_ = address;
        pid_ = pid;
    }
}

PrivateBus::~PrivateBus() {
    // No signal is sent when no pid was read; the temporary config file is removed afterwards,
    // when config_ is destroyed.
    if (pid_ > 0) kill(static_cast<pid_t>(pid_), SIGTERM);
}

// The fixed connection name is the one the destructor disconnects, which lets a test destroy one
// FakePortal and create another on a fresh connection.
FakePortal::FakePortal(const QString& address)
    : bus_(QDBusConnection::connectToBus(address, QStringLiteral("fake-portal"))) {
    // ExportAllSlots turns the public slots into the RemoteDesktop methods, and
    // ExportAllProperties exposes version.
    bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    appear();
}

// The service name stays owned, so callers find the name but no object behind it.
void FakePortal::withdraw_interface() { bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop")); }

void FakePortal::carry_out(const QString& line) {
    // The reply is not sent when the slot returns. It is kept with its line and sent later by the
    // timer, so the caller waits until its call has been carried out.
    setDelayedReply(true);
    pending_.append({message().createReply(), line});
    // Only the first call of a batch starts the timer; calls arriving before it fires join that
    // batch.
    if (pending_.size() > 1) return;
    QTimer::singleShot(kBackendWindowMs, this, [this] {
        // std::exchange empties pending_, so the next call starts a new batch and timer. For
        // example, A, B and C arriving within the window are recorded and answered as C, B, A. A
        // client that waits for each reply before sending the next call forms batches of one,
        // which keep their order.
        const QList<Pending> batch = std::exchange(pending_, {});
        for (auto it = batch.crbegin(); it != batch.crend(); ++it) {
            calls << it->line;
            bus_.send(it->reply);
        }
    });
}

// Releasing the named connection lets a later FakePortal reuse the name with its own connection.
FakePortal::~FakePortal() { QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal")); }

// The result is false when the bus refuses the name.
bool FakePortal::appear() { return bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop")); }

void FakePortal::vanish() { bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop")); }

void FakePortal::close_session() {
    // Calling this with no open session does nothing.
    if (session_path_.isEmpty()) return;
    bus_.send(QDBusMessage::createSignal(session_path_, QStringLiteral("org.freedesktop.portal.Session"),
                                         QStringLiteral("Closed")));
    // Clearing the path makes live() reject any later input call on that session.
    session_path_.clear();
}

// The request's path is made from the caller's name and its handle token; the Response
// follows the reply.
QDBusObjectPath FakePortal::respond(const QVariantMap& options, uint response, const QVariantMap& results) {
    // The caller's unique name loses its leading colon and its dots become underscores, so ":1.42"
    // becomes "1_42" and the path ends in ".../request/1_42/<handle_token>". A missing
    // handle_token leaves that last segment empty.
    QString sender = message().service();
    sender.remove(0, 1);
    sender.replace(u'.', u'_');
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                             .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    // A zero-delay timer runs only after this slot returns and QtDBus has sent the reply carrying
    // the path.
    QTimer::singleShot(0, this, [this, path, response, results] {
        QDBusMessage signal =
            QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        bus_.send(signal);
    });
    return QDBusObjectPath(path);
}

bool FakePortal::live(const QDBusObjectPath& session) {
    // Only the current session path is accepted; any other path, or any path when no session is
    // open, gets an AccessDenied error and the caller records nothing.
    if (!session_path_.isEmpty() && session.path() == session_path_) return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("no such session"));
    return false;
}

QDBusObjectPath FakePortal::CreateSession(const QVariantMap& options) {
    // Each call replaces session_path_, so only the most recent session is live.
    ++sessions;
    session_path_ = QStringLiteral("/org/freedesktop/portal/desktop/session/fake/%1")
                        .arg(options.value(QStringLiteral("session_handle_token")).toString());
    // Response code 0 with session_handle tells the caller which session path was made.
    return respond(options, 0, {{QStringLiteral("session_handle"), session_path_}});
}

QDBusObjectPath FakePortal::SelectDevices(const QDBusObjectPath&, const QVariantMap& options) {
    // A call without restore_token records an empty string, which the tests compare against.
    restore_tokens << options.value(QStringLiteral("restore_token")).toString();
    return respond(options, 0, {});
}

QDBusObjectPath FakePortal::Start(const QDBusObjectPath&, const QString&, const QVariantMap& options) {
    // Response code 1 carries no results. In silent mode the returned path never gets a Response,
    // so the caller only sees the reply.
    if (refuse) return respond(options, 1, {});
    if (silent) return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/never"));
    // The token counts sessions, so Start after the first CreateSession hands out "token-1", after
    // the second "token-2".
    return respond(options, 0,
                   {{QStringLiteral("devices"), granted_devices},
                    {QStringLiteral("restore_token"), QStringLiteral("token-%1").arg(sessions)}});
}

void FakePortal::NotifyKeyboardKeycode(const QDBusObjectPath& s, const QVariantMap&, int keycode, uint state) {
    if (live(s)) carry_out(QStringLiteral("key %1 %2").arg(keycode).arg(state));
}

void FakePortal::NotifyKeyboardKeysym(const QDBusObjectPath& s, const QVariantMap&, int keysym, uint state) {
    if (!live(s)) return;
    // A listed keysym is answered at once with InvalidArgs, bypassing the batching, and is neither
    // recorded nor queued.
    if (unknown_keysyms.contains(keysym)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no key for this keysym"));
        return;
    }
    carry_out(QStringLiteral("keysym %1 %2").arg(keysym).arg(state));
}

void FakePortal::NotifyPointerMotion(const QDBusObjectPath& s, const QVariantMap&, double dx, double dy) {
    if (live(s)) carry_out(QStringLiteral("motion %1 %2").arg(dx).arg(dy));
}

void FakePortal::NotifyPointerButton(const QDBusObjectPath& s, const QVariantMap&, int button, uint state) {
    if (live(s)) carry_out(QStringLiteral("button %1 %2").arg(button).arg(state));
}

void FakePortal::NotifyPointerAxis(const QDBusObjectPath& s, const QVariantMap& options, double dx, double dy) {
    if (!live(s)) return;
    // A finish option is recorded as "axis finish" whatever dx and dy carry.
    if (options.value(QStringLiteral("finish")).toBool())
        carry_out(QStringLiteral("axis finish"));
    else
        carry_out(QStringLiteral("axis %1 %2").arg(dx).arg(dy));
}

void FakePortal::NotifyPointerAxisDiscrete(const QDBusObjectPath& s, const QVariantMap&, uint axis, int steps) {
    if (live(s)) carry_out(QStringLiteral("discrete %1 %2").arg(axis).arg(steps));
}

}  // namespace padlark::testing
