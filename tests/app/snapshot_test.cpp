// The snapshot run of the real program: eight 760 × 600 pictures named by page title and one of
// the training dialog, files replaced when present, SNAP_PID read strictly, pictures drawn
// without a display, and a directory that is missing reported with a failing status.
#include <QtTest>

#include <QImage>
#include <QProcess>

#include "app/snapshots.h"

using namespace padlark::app;

namespace {
// status stays -1 if the program does not finish within 60 s; a crash gives -2, and otherwise it
// holds the exit code.
struct Run {
    int status = -1;
    QString errors;
};

// With noDisplay, the program sees neither a display nor a chosen platform, as from a plain
// terminal on a server.
Run runProgramFully(const QStringList& args, const QString& home, const QByteArray& snapPid = {},
                    bool noDisplay = false) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // Without a display, every variable that picks a platform or display is removed; otherwise the
    // offscreen platform is forced so no window appears.
    if (noDisplay) {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(name));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // Any inherited SNAP_PID is dropped first, so only the test's value reaches the program. A
    // null snapPid leaves it unset, while an empty one sets it to "".
    env.remove(QStringLiteral("SNAP_PID"));
    if (!snapPid.isNull()) env.insert(QStringLiteral("SNAP_PID"), QString::fromUtf8(snapPid));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PADLARK_PROGRAM), args);
    Run run;
    // On timeout the run is returned as is, with status -1 and no stderr read.
    if (!p.waitForFinished(60000)) return run;
    // Mapping a crash to -2 keeps it from matching the expected 0 or 1.
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

int runProgram(const QStringList& args, const QString& home, const QByteArray& snapPid = {}) {
    return runProgramFully(args, home, snapPid).status;
}
}  // namespace

class SnapshotTest : public QObject {
    Q_OBJECT
private slots:
    // 614 is the result whenever the text is absent or rejected. One optional sign followed by
    // decimal digits is accepted, so "+788" gives 788 and "-5" gives -5. A trailing space, two
    // signs, a bare sign, hex, or a value past 64 bits all fall back to 614.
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
        // A null QByteArray becomes nullptr, the way an unset variable looks from getenv, while
        // the "empty" row passes "".
        QCOMPARE(snapshotPid(text.isNull() ? nullptr : text.constData()), pid);
    }

    // An empty dir means snapshotDirectory returns nullopt, which is a normal start. The first
    // "--snapshot" that has a following argument supplies the directory; a trailing flag with no
    // value is ignored, and a later flag changes nothing ("out", not "b").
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
        // Both lists are sorted by name, so the comparison demands exactly these nine files and
        // nothing else.
        QStringList found = QDir(out.path()).entryList(QDir::Files, QDir::Name);
        QStringList expected;
        for (const QString& n : names) expected << n + QStringLiteral(".png");
        expected << QStringLiteral("Training.png");
        expected.sort();
        QCOMPARE(found, expected);
        for (const QString& n : names) {
            QImage image(out.filePath(n + QStringLiteral(".png")));
            QVERIFY2(!image.isNull(), qPrintable(n));
            QCOMPARE(image.size(), QSize(760, 600));
        }
        // The training dialog at its own size, at its first step.
        const QImage training(out.filePath(QStringLiteral("Training.png")));
        QVERIFY(!training.isNull());
        // The dialog has its own size, so only a lower bound is checked.
        QVERIFY2(training.width() >= 400 && training.height() >= 200, "the training dialog is drawn whole");
        // The pages differ: each picture shows its own page.
        QImage taps(out.filePath(QStringLiteral("Taps.png"))), gestures(out.filePath(QStringLiteral("Gestures.png")));
        // Pixel data is compared, so two identical pictures would fail.
        QVERIFY(taps != gestures);
    }

    void snapshotTheme() {
        QVERIFY(snapshotPalette("dark").has_value());
        QVERIFY(snapshotPalette("dark")->color(QPalette::Window).lightness() < 80);
        QVERIFY(snapshotPalette("dark")->color(QPalette::WindowText).lightness() > 200);
        // Only the exact "dark" is accepted; a different case, a trailing space, the empty string
        // and null all give no palette.
        for (const char* other : {"light", "Dark", "", "dark "}) QVERIFY2(!snapshotPalette(other), other);
        QVERIFY(!snapshotPalette(nullptr));
    }

    void offscreenNeed_data() {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<bool>("offscreen");
        const QByteArray unset;
        // An empty value counts as unset, so "all empty" still needs offscreen. Any one of a
        // chosen platform, an X display or a Wayland display is enough to avoid it.
        QTest::newRow("nothing set") << unset << unset << unset << true;
        QTest::newRow("all empty") << QByteArray("") << QByteArray("") << QByteArray("") << true;
        QTest::newRow("X display") << unset << QByteArray(":0") << unset << false;
        QTest::newRow("Wayland display") << unset << unset << QByteArray("wayland-0") << false;
        QTest::newRow("platform chosen") << QByteArray("xcb") << unset << unset << false;
    }
    void offscreenNeed() {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        QFETCH(bool, offscreen);
        auto text = [](const QByteArray& b) { return b.isNull() ? nullptr : b.constData(); };
        QCOMPARE(snapshotNeedsOffscreen(text(platform), text(display), text(wayland)), offscreen);
    }

    void withoutADisplayThePicturesAreStillDrawn() {
        QTemporaryDir home, out;
        // No platform is chosen for the program here, so it has to decide on offscreen itself and
        // still exit with 0.
        const Run run = runProgramFully({QStringLiteral("--snapshot"), out.path()}, home.path(), {}, true);
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        const QImage general(out.filePath(QStringLiteral("General.png")));
        QCOMPARE(general.size(), QSize(760, 600));
    }

    void aMissingDirectoryIsReportedAndFails() {
        QTemporaryDir home;
        // Neither "not" nor "not/here" exists, and the program must not create either one.
        const QString missing = home.filePath(QStringLiteral("not/here"));
        const Run run = runProgramFully({QStringLiteral("--snapshot"), missing}, home.path());
        // Status 1 shows the failure; the paths in stderr then tell the user where each picture
        // was meant to go.
        QCOMPARE(run.status, 1);
        QVERIFY(!QDir(missing).exists());  // not created
        // Every page is named with its path, so the user sees where it was meant to go.
        for (const char* name : {"General", "Voice"})
            QVERIFY2(run.errors.contains(missing + u'/' + QLatin1String(name) + QStringLiteral(".png")),
                     qPrintable(run.errors));
    }
};

// The test process opens no window itself; the pictures are drawn by the child program and only
// loaded here.
QTEST_GUILESS_MAIN(SnapshotTest)
#include "snapshot_test.moc"
