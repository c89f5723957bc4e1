// The snapshot run of the real program: eight 760 × 600 pictures named by page title, files
// replaced when present, SNAP_PID read strictly, and a directory that is missing skips pictures
// without failing.
#include <QtTest>

#include <QImage>
#include <QProcess>

#include "app/snapshots.h"

using namespace padlark::app;

namespace {
int runProgram(const QStringList& args, const QString& home, const QByteArray& snapPid = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("SNAP_PID"));
    if (!snapPid.isNull()) env.insert(QStringLiteral("SNAP_PID"), QString::fromUtf8(snapPid));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PADLARK_PROGRAM), args);
    if (!p.waitForFinished(60000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}
}  // namespace

class SnapshotTest : public QObject {
    Q_OBJECT
private slots:
    void snapPid_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("pid");
        QTest::newRow("absent") << QByteArray() << 614;
        QTest::newRow("empty") << QByteArray("") << 614;
        QTest::newRow("788") << QByteArray("788") << 788;
        QTest::newRow("plus sign") << QByteArray("+788") << 788;
        QTest::newRow("minus sign") << QByteArray("-5") << -5;
        QTest::newRow("trailing space") << QByteArray("788 ") << 614;
        QTest::newRow("two signs") << QByteArray("+-788") << 614;
        QTest::newRow("sign alone") << QByteArray("+") << 614;
        QTest::newRow("hex") << QByteArray("0x314") << 614;
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << 614;
    }
    void snapPid() {
        QFETCH(QByteArray, text);
        QFETCH(int, pid);
        QCOMPARE(snapshotPid(text.isNull() ? nullptr : text.constData()), pid);
    }

    void snapshotArgument_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("dir");  // empty: normal start
        QTest::newRow("none") << QStringList{"padlark"} << "";
        QTest::newRow("with a directory") << QStringList{"padlark", "--snapshot", "/tmp/s"} << "/tmp/s";
        QTest::newRow("last argument is ignored") << QStringList{"padlark", "--snapshot"} << "";
        QTest::newRow("later flag") << QStringList{"padlark", "-x", "--snapshot", "out", "--snapshot", "b"} << "out";
    }
    void snapshotArgument() {
        QFETCH(QStringList, args);
        QFETCH(QString, dir);
        QCOMPARE(snapshotDirectory(args).value_or(QString()), dir);
    }

    void eightPicturesReplacingOldOnes() {
        QTemporaryDir home, out;
        // An old picture of the same name is replaced.
        QFile old(out.filePath(QStringLiteral("General.png")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a picture");
        old.close();

        QCOMPARE(runProgram({QStringLiteral("--snapshot"), out.path()}, home.path(), "+788"), 0);
        const QStringList names{"General", "Pointer", "Taps", "Scrolling", "Gestures", "Buttons", "Apps", "Voice"};
        QStringList found = QDir(out.path()).entryList(QDir::Files, QDir::Name);
        QStringList expected;
        for (const QString& n : names) expected << n + QStringLiteral(".png");
        expected.sort();
        QCOMPARE(found, expected);
        for (const QString& n : names) {
            QImage image(out.filePath(n + QStringLiteral(".png")));
            QVERIFY2(!image.isNull(), qPrintable(n));
            QCOMPARE(image.size(), QSize(760, 600));
        }
        // The pages differ: each picture shows its own page.
        QImage taps(out.filePath(QStringLiteral("Taps.png"))), gestures(out.filePath(QStringLiteral("Gestures.png")));
        QVERIFY(taps != gestures);
    }

    void missingDirectorySkipsPictures() {
        QTemporaryDir home;
        const QString missing = home.filePath(QStringLiteral("not/here"));
        QCOMPARE(runProgram({QStringLiteral("--snapshot"), missing}, home.path()), 0);
        QVERIFY(!QDir(missing).exists());  // not created
    }
};

QTEST_GUILESS_MAIN(SnapshotTest)
#include "snapshot_test.moc"
