// The conflicting application's coming and going reaches the application state through the
// session bus's name-owner changes, at once, not at the next safety-net poll. A private bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "tests/support/private_session_bus.h"
#include "app/state_events.h"
#include "app_core/app_state.h"

using padlark::app::AppState;
using padlark::app::StateEvents;

class StateEventsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QString busError = bus_.start();
        QVERIFY2(busError.isEmpty(), qPrintable(busError));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
        bus_.stop();
    }

    void conflictingAppShowsAsItComesAndGoes() {
        auto environment = padlark::app::makeSystemEnvironment();
        AppState state(*environment);
        StateEvents events{QLatin1String(AppState::kConflictingApp)};
        connect(&events, &StateEvents::mayHaveChanged, &state, &AppState::refresh);
        QSignalSpy unrelated(&events, &StateEvents::mayHaveChanged);

        // Another application on the bus: a separate connection, as a separate process would be.
        QDBusConnection other = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("other"));
        QVERIFY(other.isConnected());
        QVERIFY(other.registerService(QStringLiteral("org.example.Unrelated")));
        QTest::qWait(200);
        QCOMPARE(unrelated.count(), 0);  // other names never wake us
        QVERIFY(!state.remoteBuddyRunning());

        QVERIFY(other.registerService(QLatin1String(AppState::kConflictingApp)));
        QTRY_VERIFY_WITH_TIMEOUT(state.remoteBuddyRunning(), 5000);
        QVERIFY(other.unregisterService(QLatin1String(AppState::kConflictingApp)));
        QTRY_VERIFY_WITH_TIMEOUT(!state.remoteBuddyRunning(), 5000);
    }

private:
    padlark::testing::PrivateSessionBus bus_;
};

QTEST_GUILESS_MAIN(StateEventsTest)
#include "state_events_test.moc"
