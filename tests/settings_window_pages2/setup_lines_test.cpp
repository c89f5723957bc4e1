// The General page's setup lines: what each situation says and offers, and the page carrying out
// a fix or saying on screen that it could not.
#include <QtTest>

#include <QPushButton>

#include "settings_window/general_page.h"
#include "settings_window/notice_row.h"
#include "settings_window/setup_facts.h"
#include "settings_window/setup_lines.h"
#include "settings_window/voice_setup_checks.h"
#include "tests/support/settings_fixture.h"
#include "ui/form_section.h"

using namespace padlark::ui;

namespace {
using Session = SetupFacts::Session;

// Baseline facts for a working X11 session: display ":0", posting keys works and one remote is
// connected. Each case below changes only the fields its situation needs, so any line that turns
// out not ok can be traced to that one change.
SetupFacts x11Working() {
    SetupFacts f;
    f.session = Session::x11;
    f.display = QStringLiteral(":0");
    f.canPost = true;
    f.connected = {QStringLiteral("Siri Remote (2nd generation)")};
    return f;
}

// SetupFixer double that appends each requested fix to calls, in order, and answers every request
// with works. Setting works to false makes every later fix report failure, which is how the page
// test reaches its failure texts.
class FakeFixer final : public SetupFixer {
public:
    bool startPortal() override { return called(QStringLiteral("portal")); }
    bool allowInput() override { return called(QStringLiteral("allow")); }
    bool openBluetoothSettings() override { return called(QStringLiteral("bluetooth")); }
    bool copyToClipboard(const QString& text) override { return called(QStringLiteral("copy ") + text); }
    // All four overrides go through here. A copy request is recorded as "copy " followed by the
    // text, so the page test can compare against the exact command the button handed over.
    bool called(const QString& what) {
        calls << what;
        return works;
    }
    QStringList calls;
    bool works = true;
};

}  // namespace

class SetupLinesTest : public QObject {
    Q_OBJECT
private slots:
    // The situation number picks the change that lines() applies to the baseline. Situations 7 and
    // 8 expect a third line while the others expect two, so the device-files line appears only
    // once remote device nodes are known.
    void lines_data() {
        QTest::addColumn<int>("situation");
        QTest::addColumn<QStringList>("expected");  // per line: "ok" or "<detail start>|<button>"
        QTest::newRow("all working") << 0 << QStringList{"ok", "ok"};
        QTest::newRow("no XTest") << 1
                                  << QStringList{"This X display has no XTest extension|", "ok"};
        QTest::newRow("X display does not open") << 2 << QStringList{"Padlark can't open the X display :0.|", "ok"};
        QTest::newRow("Wayland without the portal")
            << 3 << QStringList{"This desktop lets Padlark press keys only through its remote-control service|Start Portal", "ok"};
        QTest::newRow("Wayland, portal not yet allowed")
            << 4 << QStringList{"The desktop hasn't allowed Padlark|Allow…", "ok"};
        QTest::newRow("no session at all") << 5 << QStringList{"No desktop session found|", "ok"};
        QTest::newRow("no remote paired")
            << 6 << QStringList{"ok", "No remote is paired and connected.|Bluetooth Settings…"};
        QTest::newRow("remote paired, device files closed")
            << 7
            << QStringList{"ok", "The remote is paired, but Padlark can't use it yet|",
                           "Padlark isn't allowed to open /dev/hidraw3, the remote's device files.|Copy Command"};
        QTest::newRow("device files open") << 8 << QStringList{"ok", "ok", "ok"};
    }
    // Where the portal cannot keep the permission, the line says the desktop asks once per login.
    void per_login_asking_is_said() {
        // Both the not-yet-allowed case (canPost false) and the allowed case run on Wayland,
        // because the first line's wording depends on whether posting already works. Turning
        // portalAsksPerLogin off must then drop every mention of login.
        for (const bool allowed : {false, true}) {
            SetupFacts f = x11Working();
            f.session = Session::wayland;
            f.canPost = allowed;
            f.portalAsksPerLogin = true;
            const SetupLine line = setupLines(f).front();
            QCOMPARE(line.ok, allowed);
            QVERIFY2(line.detail.contains(allowed ? QStringLiteral("asks again at your next login")
                                                  : QStringLiteral("asks once per login")),
                     qPrintable(line.detail));
            f.portalAsksPerLogin = false;
            QVERIFY2(!setupLines(f).front().detail.contains(QStringLiteral("login")), qPrintable(setupLines(f).front().detail));
        }
    }
    // Situations 1 to 5 also set canPost to false, since the first line is judged ok from canPost.
    // The extra fields such as hasXTest or portalRunning only choose which failure text and button
    // appear.
    void lines() {
        QFETCH(int, situation);
        QFETCH(QStringList, expected);
        SetupFacts f = x11Working();
        switch (situation) {
            case 1: f.canPost = false; f.hasXTest = false; break;
            case 2: f.canPost = false; f.displayOpens = false; break;
            case 3: f.session = Session::wayland; f.canPost = false; f.portalRunning = false; break;
            case 4: f.session = Session::wayland; f.canPost = false; break;
            case 5: f.session = Session::none; f.canPost = false; break;
            case 6: f.connected.clear(); break;
            // With no connected remote but a known node, the second line says the remote is paired
            // but unusable instead of unpaired. Because every node is closed, the third line names
            // the node and offers Copy Command.
            case 7:
                f.connected.clear();
                f.remoteNodes = {QStringLiteral("/dev/hidraw3")};
                f.closedNodes = f.remoteNodes;
                break;
            case 8: f.remoteNodes = {QStringLiteral("/dev/hidraw3")}; break;
            default: break;
        }
        const std::vector<SetupLine> got = setupLines(f);
        QCOMPARE(int(got.size()), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const SetupLine& line = got[std::size_t(i)];
            if (expected[i] == QLatin1String("ok")) {
                QVERIFY2(line.ok, qPrintable(line.detail));
                continue;
            }
            // Every expected string here has exactly one '|', so the split always yields two
            // parts. An empty second part means the line must carry no button.
            const QStringList parts = expected[i].split(u'|');
            QVERIFY(!line.ok);
            QVERIFY2(line.detail.startsWith(parts[0]), qPrintable(line.detail));
            QCOMPARE(line.button, parts[1]);
            // A button always comes with what to say if it cannot do its job.
            if (!line.button.isEmpty()) QVERIFY(!line.fixFailed.isEmpty() && !line.fixDone.isEmpty());
        }
    }

    // Two nodes, one closed. Here /dev/hidraw3 is open and /dev/hidraw4 closed, so the detail
    // names only /dev/hidraw4 and ends with reloadRulesCommand(). The same command is kept in
    // command, which is what the Copy button copies.
    void closedDeviceFilesNameTheCommandThatOpensThem() {
        SetupFacts f = x11Working();
        f.remoteNodes = {QStringLiteral("/dev/hidraw3"), QStringLiteral("/dev/hidraw4")};
        f.closedNodes = {QStringLiteral("/dev/hidraw4")};
        const SetupLine access = setupLines(f).back();
        QVERIFY(access.detail.contains(QStringLiteral("/dev/hidraw4")));
        QVERIFY(!access.detail.contains(QStringLiteral("/dev/hidraw3")));
        QVERIFY(access.detail.endsWith(reloadRulesCommand()));
        QCOMPARE(access.command, reloadRulesCommand());
    }

    // The sources lambda captures facts by reference, so each step edits facts and then calls
    // refreshSetup; that is the only way the page sees new facts.
    void thePageShowsTheLinesAndSaysWhatAFixDid() {
        padlark::test::PageFixture f;
        GeneralPage page(f.state);
        // Visibility is judged relative to the form holding the switches, since the page itself is
        // never shown on screen.
        QWidget* form = page.switchesSection()->parentWidget();
        FakeFixer fixer;
        SetupFacts facts = x11Working();
        page.setSetupSources([&] { return facts; }, &fixer);
        // Nothing missing: no Setup section, the form starts with the switches.
        QVERIFY(!page.setupSection()->isVisibleTo(form));

        facts.connected.clear();
        facts.remoteNodes = {QStringLiteral("/dev/hidraw3")};
        facts.closedNodes = facts.remoteNodes;
        page.refreshSetup();
        QVERIFY(page.setupSection()->isVisibleTo(form));
        // Row indices follow setupLines order: 0 is input, 1 is the remote, 2 is the device files.
        CheckRow* access = page.setupRows()[2];
        QCOMPARE(access->state(), VoiceCheck::missing);
        QVERIFY(access->button()->isVisibleTo(form));
        QCOMPARE(access->button()->text(), QStringLiteral("Copy Command"));
        QVERIFY(!page.setupRows()[1]->button()->isVisibleTo(form));  // nothing to press for the remote itself

        // The copy succeeds, so the detail starts with "Copied.". The next refresh re-reads the
        // facts but keeps the outcome text.
        access->button()->click();
        QCOMPARE(fixer.calls, QStringList{QStringLiteral("copy ") + reloadRulesCommand()});
        QVERIFY(access->row()->detailLabel()->text().startsWith(QStringLiteral("Copied.")));
        page.refreshSetup();  // the next look keeps saying it
        QVERIFY(access->row()->detailLabel()->text().startsWith(QStringLiteral("Copied.")));

        // A fix that cannot be carried out is said on screen.
        facts.remoteNodes.clear();
        facts.closedNodes.clear();
        // With works false the Bluetooth request fails. Clearing the nodes also hides the third
        // row.
        fixer.works = false;
        page.refreshSetup();
        QVERIFY(!page.setupRows()[2]->isVisibleTo(form));
        CheckRow* remote = page.setupRows()[1];
        QCOMPARE(remote->button()->text(), QStringLiteral("Bluetooth Settings…"));
        remote->button()->click();
        QCOMPARE(fixer.calls.last(), QStringLiteral("bluetooth"));
        QVERIFY(remote->row()->detailLabel()->text().startsWith(QStringLiteral("No Bluetooth settings program")));

        // Once the remote is there, the line is fine and the Setup section goes away.
        facts.connected = {QStringLiteral("Siri Remote (2nd generation)")};
        page.refreshSetup();
        // With the remote connected, every line is ok, so the Setup section is hidden again.
        QCOMPARE(remote->state(), VoiceCheck::ok);
        QVERIFY(!page.setupSection()->isVisibleTo(form));

        // On Wayland with the portal running but not yet allowed, the button asks the desktop.
        fixer.works = true;
        // Wayland with the portal running and canPost false is the "not yet allowed" situation.
        // Its button is Allow…, which calls allowInput.
        facts.session = SetupFacts::Session::wayland;
        facts.canPost = false;
        facts.portalRunning = true;
        page.refreshSetup();
        CheckRow* input = page.setupRows()[0];
        QCOMPARE(input->button()->text(), QStringLiteral("Allow…"));
        input->button()->click();
        QCOMPARE(fixer.calls.last(), QStringLiteral("allow"));
        QVERIFY(input->row()->detailLabel()->text().startsWith(QStringLiteral("Answer the desktop's request")));
    }
};

// QTEST_MAIN supplies main() and the Qt application the page widgets need. The moc include
// compiles the slots of the class defined in this file.
QTEST_MAIN(SetupLinesTest)
#include "setup_lines_test.moc"
