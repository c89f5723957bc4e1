// The tray menu on the session bus (what the GNOME Shell indicator reads), over a private bus:
// entries as the tray shows them, only offered commands run, Changed only when the menu reads
// differently; and the real program answers it and quits from it.
#include <QtTest>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>

#include "app/menu_service.h"
#include "tests/support/private_session_bus.h"

using namespace padlark::app;

namespace {
// Only title, enabled and command are set here; separator, checkable and checked keep their
// defaults unless the caller sets them afterwards.
StatusMenuItem entry(const char* title, bool enabled, MenuCommand command) {
    StatusMenuItem i;
    i.title = QString::fromUtf8(title);
    i.enabled = enabled;
    i.command = command;
    return i;
}

// One entry of Items() as it arrives: a variant holding the entry's a{sv}.
QVariantMap entryMap(const QVariant& v) {
    // Items() answers with signature av, so each element may arrive still wrapped as a
    // QDBusVariant or already unwrapped; both cases are handled before qdbus_cast turns the inner
    // a{sv} into a map.
    const QVariant inner = v.userType() == qMetaTypeId<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v;
    return qdbus_cast<QVariantMap>(inner);
}

// A menu whose "Enabled" check follows `on`, with a disabled status line and a separator.
std::vector<StatusMenuItem> menuFor(bool on) {
    std::vector<StatusMenuItem> items;
    // The status line is disabled and has command None, which reaches the bus as an empty command,
    // as in "No remote connected||--".
    items.push_back(entry(on ? "No remote connected" : "Padlark is off", false, MenuCommand::None));
    // A separator sets nothing but the flag, yet the bus still lists it with the command
    // "separator", which Activate must refuse.
    StatusMenuItem line;
    line.separator = true;
    items.push_back(line);
    items.push_back(entry("Enabled", true, MenuCommand::ToggleEnabled));
    items.back().checkable = true;
    items.back().checked = on;
    items.push_back(entry("Settings…", true, MenuCommand::ShowSettings));
    // Listed but disabled, so Activate("finish-setup") has to answer false while this menu is
    // current.
    items.push_back(entry("Finish Setup…", false, MenuCommand::Grant));
    return items;
}
}  // namespace

class MenuServiceTest : public QObject {
    Q_OBJECT
private slots:
    // The address must be in the environment before sessionBus() is first called, or the
    // connection would go to the user's real bus.
    void initTestCase() {
        const QString busError = bus_.start();
        QVERIFY2(busError.isEmpty(), qPrintable(busError));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase() { bus_.stop(); }

    void busListsTheMenuAndRunsOnlyOfferedCommands() {
        bool on = true;
        QList<MenuCommand> ran;
        // The provider reads `on` by reference, so every rebuild sees the current state; the
        // handler records each command it is given and flips `on` on ToggleEnabled.
        MenuService service([&] { return menuFor(on); }, [&](MenuCommand c) {
            ran << c;
            if (c == MenuCommand::ToggleEnabled) on = !on;
        });
        QVERIFY(service.publish(QDBusConnection::sessionBus()));
        // baseService() is this connection's unique name, so the proxy reaches the service this
        // same process has just published.
        QDBusInterface menu(QDBusConnection::sessionBus().baseService(), QLatin1String(MenuService::kPath),
                            QLatin1String(MenuService::kInterface));
        QVERIFY2(menu.isValid(), qPrintable(menu.lastError().message()));

        const QDBusMessage reply = menu.call(QStringLiteral("Items"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.signature(), QStringLiteral("av"));
        const QVariantList items = qdbus_cast<QVariantList>(reply.arguments().at(0));
        QStringList shown;
        for (const QVariant& v : items) {
            const QVariantMap m = entryMap(v);
            // Each entry is flattened to "title|command|flags": 'e' for enabled, 'x' for checked,
            // '-' otherwise. For example, the checked toggle reads "Enabled|toggle-enabled|ex",
            // and absent keys read as empty or false.
            shown << m.value(QStringLiteral("title")).toString() + QLatin1Char('|') +
                         m.value(QStringLiteral("command")).toString() + QLatin1Char('|') +
                         (m.value(QStringLiteral("enabled")).toBool() ? QLatin1Char('e') : QLatin1Char('-')) +
                         (m.value(QStringLiteral("checked")).toBool() ? QLatin1Char('x') : QLatin1Char('-'));
        }
        QCOMPARE(shown, QStringList({"No remote connected||--", "|separator|--", "Enabled|toggle-enabled|ex",
                                     "Settings…|show-settings|e-", "Finish Setup…|finish-setup|--"}));

        // Only "show-settings" is both listed and enabled. The other strings are disabled, absent,
        // a separator, empty, or a title rather than a command, and must all be refused.
        struct Case {
            const char* command;
            bool runs;
        } cases[] = {
            {"show-settings", true},
            {"finish-setup", false},  // listed but not enabled now
            {"quit", false},          // not in this menu
            {"separator", false},
            {"", false},
            {"Show Settings", false},
        };
        for (const Case& c : cases) {
            // Cleared on each pass so the count below covers this one call only.
            ran.clear();
            const QDBusReply<bool> answer = menu.call(QStringLiteral("Activate"), QString::fromUtf8(c.command));
            // A refused command is a valid false reply, not a D-Bus error.
            QVERIFY2(answer.isValid(), c.command);
            QCOMPARE(answer.value(), c.runs);
            QCOMPARE(ran.size(), c.runs ? 1 : 0);
        }
    }

    void changedOnlyWhenTheMenuReadsDifferently() {
        bool on = true;
        MenuService service([&] { return menuFor(on); }, [](MenuCommand) {});
        QVERIFY(service.publish(QDBusConnection::sessionBus()));
        QSignalSpy changed(&service, &MenuService::changed);
        // Nothing in the menu has changed yet, so refresh() must not emit. Turning `on` off
        // changes the status line and the check, which gives one emission, and a repeat refresh
        // with the same menu adds none.
        service.refresh();
        QCOMPARE(changed.count(), 0);
        on = false;
        service.refresh();
        QCOMPARE(changed.count(), 1);
        service.refresh();
        QCOMPARE(changed.count(), 1);
    }

    // The indicator talks to the running program: its menu is there under Padlark's name, and
    // "Quit Padlark" from the bus ends it normally.
    void realProgramAnswersAndQuits() {
        QTemporaryDir home;
        QProcess app;
        // The temporary home keeps the started program's configuration out of the user's own.
        app.setProcessEnvironment(bus_.program_environment(home.path()));
        app.start(QStringLiteral(PADLARK_PROGRAM), {});
        QVERIFY(app.waitForStarted());
        // Here the menu is reached by the program's bus name, since it lives in another process.
        QDBusInterface menu(QStringLiteral("quillmere.padlark"), QLatin1String(MenuService::kPath),
                            QLatin1String(MenuService::kInterface));
        QStringList titles;
        // The program may not have registered yet, so Items is retried for up to 10 s. The lambda
        // returns false on an error reply, and the titles are refilled only from a successful one.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QDBusMessage reply = menu.call(QStringLiteral("Items"));
                if (reply.type() != QDBusMessage::ReplyMessage) return false;
                titles.clear();
                for (const QVariant& v : qdbus_cast<QVariantList>(reply.arguments().at(0)))
                    titles << entryMap(v).value(QStringLiteral("title")).toString();
                return true;
            }(),
            10000);
        QVERIFY2(titles.contains(QStringLiteral("Enabled")) && titles.contains(QStringLiteral("Quit Padlark")),
                 qPrintable(titles.join(QLatin1Char(','))));
        // Activate must answer true before the program exits, and it then has to finish with
        // status NormalExit and code 0.
        const QDBusReply<bool> quit = menu.call(QStringLiteral("Activate"), QStringLiteral("quit"));
        QVERIFY2(quit.isValid() && quit.value(), qPrintable(quit.error().message()));
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }

private:
    // A single private bus serves every test in the class; it is started in initTestCase and
    // stopped in cleanupTestCase.
    padlark::testing::PrivateSessionBus bus_;
};

QTEST_MAIN(MenuServiceTest)
#include "menu_service_test.moc"
