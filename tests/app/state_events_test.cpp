// The conflicting application's coming and going reaches the application state through the
// session bus's name-owner changes, at once, not at the next safety-net poll. A private bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "app/state_events.h"
#include "app_core/app_state.h"

using padlark::app::AppState;
using padlark::app::StateEvents;

class StateEventsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        QVERIFY2(!daemon.isEmpty(), "dbus-daemon is needed (scripts/install-deps.sh installs it)");
        bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY(bus_.waitForStarted());
        QVERIFY(bus_.waitForReadyRead(10000));
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QVERIFY(!address_.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
        bus_.kill();
        bus_.waitForFinished();
    }

    void conflictingAppShowsAsItComesAndGoes() {
        auto environment = padlark::app::makeSystemEnvironment();
        AppState state(*environment);
        StateEvents events{QLatin1String(AppState::kConflictingApp)};
        connect(&events, &StateEvents::mayHaveChanged, &state, &AppState::refresh);
        QSignalSpy unrelated(&events, &StateEvents::mayHaveChanged);

        // Another application on the bus: a separate connection, as a separate process would be.
        QDBusConnection other = QDBusConnection::connectToBus(address_, QStringLiteral("other"));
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
    QProcess bus_;
    QString address_;
};

QTEST_GUILESS_MAIN(StateEventsTest)
#include "state_events_test.moc"
