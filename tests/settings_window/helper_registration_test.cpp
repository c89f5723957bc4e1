// Enabling the voice helper runs pkexec and systemctl as root: they must come from the system's
// directories, never from a PATH entry the user (or anything running as the user) controls.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "services/helper_registration.h"

using padlark::ui::systemProgram;

class HelperRegistrationTest : public QObject {
    Q_OBJECT

private slots:
    void programsInTheUsersPathAreNotUsed() {
        QTemporaryDir fake;
        QVERIFY(fake.isValid());
        const QString marker = fake.filePath(QStringLiteral("ran"));
        for (const char* name : {"systemctl", "pkexec"}) {
            QFile script(fake.filePath(QString::fromLatin1(name)));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", fake.path().toLocal8Bit() + ":" + oldPath);

        for (const char* name : {"systemctl", "pkexec"}) {
            const QString found = systemProgram(QString::fromLatin1(name));
            QVERIFY2(!found.startsWith(fake.path()), qPrintable(found));
            if (!found.isEmpty()) QVERIFY2(found.startsWith(QLatin1Char('/')), qPrintable(found));
        }

        // Without a system pkexec the request fails with the message, and nothing from PATH runs.
        if (systemProgram(QStringLiteral("pkexec")).isEmpty()) {
            QString error = QStringLiteral("<not called>");
            padlark::ui::SystemdHelperRegistration registration;
            registration.enable([&](const QString& e) { error = e; });
            QCOMPARE(error, padlark::ui::pkexecMissingMessage());
        }
        registration_state_uses_no_fake();
        qputenv("PATH", oldPath);
        QVERIFY2(!QFile::exists(marker), "a program from the user's PATH was run");
    }

private:
    void registration_state_uses_no_fake() {
        padlark::ui::SystemdHelperRegistration registration;
        (void)registration.state();  // queries systemctl; only the system's may answer
    }
};

QTEST_GUILESS_MAIN(HelperRegistrationTest)
#include "helper_registration_test.moc"
