// The tray menu in each application state: items in order, texts, which can be chosen, the
// check mark; no shortcuts, since none would work from a tray menu.
#include <QtTest>

#include "app/status_menu.h"
#include "app_core/app_state.h"
#include "tests/support/settings_fixture.h"

using namespace padlark::app;

namespace {
// Renders the items as one line for comparison: a separator becomes "---", and a titled item gets
// " (off)" when disabled, " [x]" or " [ ]" when checkable, " <key>" for a shortcut and " !" when
// it carries a symbol, in that order. Items are joined with " | ", so a checked toggle titled
// Enabled reads "Enabled [x]".
QString describe(const std::vector<StatusMenuItem>& items) {
    QStringList parts;
    for (const StatusMenuItem& i : items) {
        if (i.separator) {
            parts << QStringLiteral("---");
            continue;
        }
        QString s = i.title;
        if (!i.enabled) s += QStringLiteral(" (off)");
        if (i.checkable) s += i.checked ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
        if (!i.shortcut.isEmpty()) s += QStringLiteral(" <") + i.shortcut + u'>';
        if (!i.symbol.empty()) s += QStringLiteral(" !");
        parts << s;
    }
    return parts.join(QStringLiteral(" | "));
}
}  // namespace

class StatusMenuTest : public QObject {
    Q_OBJECT
private slots:
    void items_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<int>>("connected");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("buddy");
        QTest::addColumn<QString>("menu");
        // Shared by every row whose state is enabled; in every row the first item is disabled
        // status text, so it always ends in " (off)".
        const QString tail = QStringLiteral("--- | Enabled [x] | Settings… | --- | Quit Padlark");
        QTest::newRow("nothing connected") << true << QList<int>{} << true << false
                                           << "No remote connected (off) | " + tail;
        QTest::newRow("one remote") << true << QList<int>{788} << true << false
                                    << "Siri Remote (2nd generation) connected (off) | " + tail;
        QTest::newRow("two remotes") << true << QList<int>{614, 788} << true << false
                                     << "2 remotes connected (off) | " + tail;
        // Switched off, the status line ignores the two connected remotes and the toggle shows
        // unchecked.
        QTest::newRow("switched off") << false << QList<int>{614, 788} << true << false
                                      << QStringLiteral("Padlark is off (off) | --- | Enabled [ ] | Settings… | "
                                                        "--- | Quit Padlark");
        // Without trust, an extra item marked with a symbol sits between the status line and the
        // first separator.
        QTest::newRow("not allowed to post") << true << QList<int>{} << false << false
                                             << "No remote connected (off) | Finish Setup… ! | " + tail;
        // With the conflicting application running, a further disabled item with a symbol follows
        // the setup item.
        QTest::newRow("conflicting app") << true << QList<int>{621} << false << true
                                         << "Siri Remote (1st generation) connected (off) | Finish Setup… ! | "
                                            "Remote Buddy is running - quit it (off) ! | " + tail;
    }
    void items() {
        QFETCH(bool, enabled);
        QFETCH(QList<int>, connected);
        QFETCH(bool, trusted);
        QFETCH(bool, buddy);
        QFETCH(QString, menu);
        padlark::test::FakeEnvironment env;
        AppState state(env);
        state.setEnabled(enabled);
        state.setConnected(connected);
        state.setTrusted(trusted);
        state.setRemoteBuddyRunning(buddy);
        QCOMPARE(describe(statusMenuItems(state)), menu);
    }

    // Keeps only items whose command is not None, so the status line and separators drop out and
    // only the order of the remaining commands, setup first, is compared.
    void commands() {
        padlark::test::FakeEnvironment env;
        AppState state(env);
        state.setTrusted(false);
        QList<MenuCommand> commands;
        for (const StatusMenuItem& i : statusMenuItems(state))
            if (i.command != MenuCommand::None) commands << i.command;
        QCOMPARE(commands, QList<MenuCommand>({MenuCommand::Grant, MenuCommand::ToggleEnabled, MenuCommand::ShowSettings,
                                               MenuCommand::Quit}));
    }
};

// Runs under a core application without widgets; statusMenuItems is compared as plain data, not as
// a shown menu.
QTEST_GUILESS_MAIN(StatusMenuTest)
#include "status_menu_test.moc"
