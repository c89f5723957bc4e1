// One Padlark per session, over a private session bus: a second launch of the real program asks
// the running one to show its settings and exits at once, before it sets anything up.
#include <QtTest>

#include <QDBusConnection>
#include <QProcess>

#include "tests/support/private_session_bus.h"
#include "app/single_instance.h"

using namespace padlark::app;

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QString busError = bus_.start();
        QVERIFY2(busError.isEmpty(), qPrintable(busError));
        // Before the first use of the session bus in this process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase() {
        bus_.stop();
    }

    void secondLaunchHandsOver() {
        SingleInstance first;
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        QSignalSpy shown(&first, &SingleInstance::showSettingsRequested);

        QTemporaryDir home;
        QProcess second;
        second.setProcessEnvironment(bus_.program_environment(home.path()));
        second.start(QStringLiteral(PADLARK_PROGRAM), {});
        QVERIFY(second.waitForStarted());
        // The request arrives while the second instance waits for its answer.
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // It stopped before start-up proper: no configuration file was written for it.
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral(".config/padlark/config"))));
    }

    void terminationSignalQuitsNormally() {
        QTemporaryDir home;
        QProcess app;
        app.setProcessEnvironment(bus_.program_environment(home.path()));
        app.start(QStringLiteral(PADLARK_PROGRAM), {});
        QVERIFY(app.waitForStarted());
        // Start-up has written the configuration file; the program keeps running.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath(QStringLiteral(".config/padlark/config"))), 10000);
        QTest::qWait(300);
        QVERIFY2(app.state() == QProcess::Running, app.readAllStandardError().constData());
        app.terminate();  // SIGTERM, as at the end of a session
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }

    void nameIsFreeAgainAfterTheFirstExits() {
        {
            SingleInstance first;
            QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        }
        SingleInstance next;
        QCOMPARE(next.claim(), SingleInstance::Role::Primary);
    }

private:
    padlark::testing::PrivateSessionBus bus_;
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
