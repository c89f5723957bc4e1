// Whether a tray exists, asked of a private session bus with a stand-in StatusNotifier watcher
// and of a private X server whose tray selection some client may own.
#include <QtTest>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>
// Xlib's type macros would rewrite the meta-object code generated for this file.
#undef Bool
#undef Status

#include "tests/support/private_session_bus.h"
#include "platform/qt/tray_host.h"
#include "tests/platform_linux/xvfb_server.h"

using namespace padlark::platform::qt;

namespace {
// The watcher a panel runs; it answers in a thread of its own, as another process would.
class FakeWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
public:
    explicit FakeWatcher(bool host) : host_(host) {}
    bool hostRegistered() const { return host_; }

private:
    bool host_;
};
}  // namespace

class TrayHostTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The one bus serves every test function; a failure here stops QtTest from running the
        // rest.
        const QString busError = bus_.start();
        QVERIFY2(busError.isEmpty(), qPrintable(busError));
    }
    void cleanupTestCase() {
        bus_.stop();
    }

    void statusNotifier_data() {
        QTest::addColumn<bool>("watcher");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("present");
        // Each row states whether a watcher is registered, what its IsStatusNotifierHostRegistered
        // property says, and what statusNotifierHostPresent must answer.
        QTest::newRow("no watcher on the bus") << false << false << false;
        QTest::newRow("watcher with a host") << true << true << true;
        QTest::newRow("watcher left without a host") << true << false << false;
    }
    void statusNotifier() {
        QFETCH(bool, watcher);
        QFETCH(bool, host);
        QFETCH(bool, present);
        QThread thread;
        thread.start();
        FakeWatcher fake(host);
        // Moving the fake to its own thread makes the lambda below, and the connection it opens,
        // run there.
        fake.moveToThread(&thread);
        // connectToBus hands back any existing connection of the same name, so a name built from
        // the data tag gives each row a fresh connection.
        const QString name = QStringLiteral("panel%1").arg(QTest::currentDataTag());
        bool registered = false;
        // BlockingQueuedConnection makes this thread wait until the lambda has run, so registered
        // is only read once it has been set.
        QMetaObject::invokeMethod(
            &fake,
            [&] {
                QDBusConnection panel = QDBusConnection::connectToBus(bus_.address(), name);
                // In the no-watcher row the connection exists but exports nothing and owns no
                // name.
                if (!watcher) return;
                registered = panel.registerObject(QStringLiteral("/StatusNotifierWatcher"), &fake,
                                                  QDBusConnection::ExportAllProperties) &&
                             panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
            },
            Qt::BlockingQueuedConnection);
        QCOMPARE(registered, watcher);

        // Only this row-independent name is reused across rows; it is never disconnected.
        const QDBusConnection us = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("us"));
        QVERIFY(us.isConnected());
        QCOMPARE(statusNotifierHostPresent(us), present);

        // Dropping the panel connection releases the watcher's service name before the fake is
        // destroyed, so the next row starts with no watcher; it runs in the fake's thread, where
        // the connection was made.
        QMetaObject::invokeMethod(
            &fake, [&] { QDBusConnection::disconnectFromBus(name); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    void noBusMeansNoHost() {
        const QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/padlark-bus"), QStringLiteral("none"));
        // A connection to a socket that does not exist is never connected, and the check must
        // answer false rather than fail.
        QVERIFY(!statusNotifierHostPresent(none));
    }

    void x11Tray() {
        padlark::testing::XvfbServer server;
        if (server.missing()) QSKIP("Xvfb is not installed");
        QVERIFY2(server.ok(), server.why().c_str());
        // Before any client owns the selection, the fresh server has no tray.
        QVERIFY(!x11SystemTrayPresent(server.display()));

        // A tray: some client owns the selection of screen 0.
        Display* panel = XOpenDisplay(server.display());
        QVERIFY(panel);
        const Window window = XCreateSimpleWindow(panel, DefaultRootWindow(panel), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(panel, XInternAtom(panel, "_NET_SYSTEM_TRAY_S0", False), window, CurrentTime);
        // XSync waits until the server has processed the ownership change, so the check from
        // another connection sees it.
        XSync(panel, False);
        QVERIFY(x11SystemTrayPresent(server.display()));

        // The panel goes away with its window: no tray again.
        XCloseDisplay(panel);
        // Closing the display destroys its window, and the X server then clears the selection
        // owner; QTRY_VERIFY polls because that happens only after the server notices the closed
        // connection.
        QTRY_VERIFY(!x11SystemTrayPresent(server.display()));
    }

    void unreachableDisplayMeansNoTray() {
        // Both names must give false instead of an error.
        QVERIFY(!x11SystemTrayPresent(":9999"));
        QVERIFY(!x11SystemTrayPresent(""));
    }

private:
    padlark::testing::PrivateSessionBus bus_;
};

QTEST_MAIN(TrayHostTest)
#include "tray_host_test.moc"
