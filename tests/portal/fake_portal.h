// A stand-in for the desktop portal's RemoteDesktop on a private D-Bus bus started by the test:
// it answers the session requests the way the portal does (a reply with the request's path,
// then a Response signal there), and records every input call as one line.
//
// Like the real portal, it hands input calls to its back-end concurrently: calls that arrive
// close together (within kBackendWindowMs) before the first is answered are carried out in
// reverse order, the way a pool of threads may take them.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariantMap>

namespace padlark::testing {

// A private dbus-daemon, stopped when the object goes away.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    bool ok() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }

private:
    QTemporaryFile config_;
    QString address_;
    long pid_ = 0;
};

class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version)
public:
    static constexpr int kBackendWindowMs = 5;

    explicit FakePortal(const QString& address);
    ~FakePortal() override;

    // Takes the portal's name on the bus (again), or gives it up as a crashed portal would.
    bool appear();
    void vanish();
    // Ends the session from the desktop's side.
    void close_session();
    // Keeps the name but offers no RemoteDesktop, as a portal whose back-end failed to start.
    void withdraw_interface();
    uint version() const { return interface_version; }

    QStringList calls;              // "key 29 1", "keysym 233 1", "motion 10 -5", "button 272 1", "axis 0 -40"...
    QStringList restore_tokens;     // the restore_token each SelectDevices carried ("" when none)
    bool refuse = false;            // the user cancels the dialog
    QSet<int> unknown_keysyms;      // keysyms the "layout" lacks: answered with an error
    int sessions = 0;
    uint interface_version = 1;
    uint granted_devices = 3;       // what Start grants: 1 keyboard, 2 pointer
    bool silent = false;            // Start is never answered (a dialog nobody sees)

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap& options);
    QDBusObjectPath SelectDevices(const QDBusObjectPath& session, const QVariantMap& options);
    QDBusObjectPath Start(const QDBusObjectPath& session, const QString& parent, const QVariantMap& options);
    void NotifyKeyboardKeycode(const QDBusObjectPath& session, const QVariantMap& options, int keycode, uint state);
    void NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap& options, int keysym, uint state);
    void NotifyPointerMotion(const QDBusObjectPath& session, const QVariantMap& options, double dx, double dy);
    void NotifyPointerButton(const QDBusObjectPath& session, const QVariantMap& options, int button, uint state);
    void NotifyPointerAxis(const QDBusObjectPath& session, const QVariantMap& options, double dx, double dy);
    void NotifyPointerAxisDiscrete(const QDBusObjectPath& session, const QVariantMap& options, uint axis, int steps);

private:
    QDBusObjectPath respond(const QVariantMap& options, uint response, const QVariantMap& results);
    bool live(const QDBusObjectPath& session);
    // Records line once the back-end gets to it (see the class comment).
    void carry_out(const QString& line);
    struct Pending {
        QDBusMessage reply;
        QString line;
    };
    QList<Pending> pending_;
    QDBusConnection bus_;
    QString session_path_;
};

}  // namespace padlark::testing
