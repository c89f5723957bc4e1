// The desktop's own keys: GNOME's read from settings schemas compiled into a directory of the
// test (values changed through GSettings' memory backend), KDE's asked of a stand-in global
// shortcuts service on a private session bus.
#include <QtTest>

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gio/gio.h>

#include "tests/support/private_session_bus.h"
#include "platform/qt/desktop_shortcuts.h"

using namespace padlark::platform;
using namespace padlark::platform::qt;

namespace {
// The schemas as GNOME installs them, with their default bindings.
constexpr char kSchemas[] = R"(<schemalist>
  <schema id="org.gnome.desktop.wm.keybindings" path="/org/gnome/desktop/wm/keybindings/">
    <key name="switch-to-workspace-left" type="as"><default>['&lt;Super&gt;Page_Up','&lt;Super&gt;&lt;Alt&gt;Left','&lt;Control&gt;&lt;Alt&gt;Left']</default></key>
    <key name="switch-to-workspace-right" type="as"><default>['&lt;Super&gt;Page_Down','&lt;Super&gt;&lt;Alt&gt;Right','&lt;Control&gt;&lt;Alt&gt;Right']</default></key>
  </schema>
  <schema id="org.gnome.shell.keybindings" path="/org/gnome/shell/keybindings/">
    <key name="toggle-overview" type="as"><default>['&lt;Super&gt;s']</default></key>
    <key name="toggle-application-view" type="as"><default>['&lt;Super&gt;a']</default></key>
  </schema>
  <schema id="org.gnome.mutter" path="/org/gnome/mutter/">
    <key name="overlay-key" type="s"><default>'Super_L'</default></key>
  </schema>
</schemalist>
)";

// The strv setter needs a null-terminated array; an empty list stores an empty array, which is not
// the same as resetting to the schema default.
void setStrings(const char* schema, const char* key, std::initializer_list<const char*> values) {
    GSettings* settings = g_settings_new(schema);
    std::vector<const char*> list(values);
    list.push_back(nullptr);
    QVERIFY(g_settings_set_strv(settings, key, list.data()));
    g_object_unref(settings);
}

// Puts the schema default back, so tests that run later see the compiled defaults again.
void resetKey(const char* schema, const char* key) {
    GSettings* settings = g_settings_new(schema);
    g_settings_reset(settings, key);
    g_object_unref(settings);
}

// KWin's entry in the global shortcuts service; answers in a thread of its own, as another
// process would.
class FakeGlobalAccel final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KGlobalAccel")
public:
    using QObject::QObject;
public Q_SLOTS:
    // Called over D-Bus with a component name and then an action name; each returned int is a Qt
    // key code with modifier flags.
    QList<int> shortcut(const QStringList& id) {
        // Asks for another component, or ids with fewer than two parts, get the same empty answer
        // as an unbound action.
        if (id.size() < 2 || id.at(0) != QStringLiteral("kwin")) return {};
        const QString& action = id.at(1);
        // Meta+Ctrl+Left, Meta+Ctrl+Right, Meta+W; KDE's defaults.
        if (action == QStringLiteral("Switch One Desktop to the Left")) return {0x10000000 | 0x04000000 | 0x01000012};
        if (action == QStringLiteral("Switch One Desktop to the Right")) return {0x10000000 | 0x04000000 | 0x01000014};
        // A first binding the action language cannot press (a keypad key), then one it can.
        if (action == QStringLiteral("Overview")) return {0x20000000 | 0x31, 0x10000000 | 0x57};
        return {};  // nothing bound
    }
};
}  // namespace

// Qt Test runs initTestCase first, then each test function in declaration order, once per data
// row, then cleanupTestCase.
class DesktopShortcutsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The temporary directory lives as long as the test object, so the compiled schemas stay
    // available for every test.
    void initTestCase() {
        QVERIFY(schemas_.isValid());
        QFile file(schemas_.filePath(QStringLiteral("test.gschema.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kSchemas);
        file.close();
        const QString compiler = QStandardPaths::findExecutable(QStringLiteral("glib-compile-schemas"));
        QVERIFY2(!compiler.isEmpty(), "glib-compile-schemas is needed (scripts/install-deps.sh installs it)");
        // glib-compile-schemas compiles the XML in that directory, and anything other than exit
        // code 0 stops the test case.
        QCOMPARE(QProcess::execute(compiler, {schemas_.path()}), 0);
        // Before the first GSettings call: the schema source and the backend are chosen once.
        qputenv("GSETTINGS_SCHEMA_DIR", schemas_.path().toUtf8());
        // With the memory backend, values written by the tests stay inside this process.
        qputenv("GSETTINGS_BACKEND", "memory");

        // An empty string means the private bus started; otherwise it carries the reason, which is
        // shown in the failure.
        const QString busError = bus_.start();
        QVERIFY2(busError.isEmpty(), qPrintable(busError));
    }
    void cleanupTestCase() {
        bus_.stop();
    }

    // Each row pairs a GNOME accelerator string with the expected action string; an empty action
    // means the accelerator has to be rejected.
    void accelerators_data() {
        QTest::addColumn<QString>("accelerator");
        QTest::addColumn<QString>("action");
        QTest::newRow("super and a named key") << "<Super>Page_Up" << "key:super+116";
        QTest::newRow("control alt arrow") << "<Control><Alt>Left" << "key:ctrl+alt+123";
        QTest::newRow("primary is control") << "<Primary><Shift>t" << "key:ctrl+shift+17";
        QTest::newRow("letter in capitals") << "<Super>A" << "key:super+0";
        QTest::newRow("modifier names in any case") << "<super><ALT>Right" << "key:alt+super+124";
        QTest::newRow("the Super key alone") << "Super_L" << "key:127";
        QTest::newRow("a modifier the language lacks") << "<Hyper>x" << "";
        QTest::newRow("no key after the modifiers") << "<Super>" << "";
        QTest::newRow("unclosed modifier") << "<Super" << "";
        QTest::newRow("unknown key name") << "<Super>NoSuchKey" << "";
        QTest::newRow("a key the keyboard table lacks") << "<Super>XF86Calculator" << "";
        QTest::newRow("empty") << "" << "";
    }
    void accelerators() {
        QFETCH(QString, accelerator);
        QFETCH(QString, action);
        QCOMPARE(QString::fromStdString(action_for_accelerator(accelerator.toStdString())), action);
    }

    // Keys are Qt key codes combined with modifier flags; 0, a keypad key and an unplaced key must
    // all give an empty action.
    void qtKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("action");
        QTest::newRow("meta ctrl left") << (0x10000000 | 0x04000000 | 0x01000012) << "key:ctrl+super+123";
        QTest::newRow("meta W") << (0x10000000 | 0x57) << "key:super+13";
        QTest::newRow("alt F2") << (0x08000000 | 0x01000031) << "key:alt+120";
        QTest::newRow("ctrl page down") << (0x04000000 | 0x01000017) << "key:ctrl+121";
        QTest::newRow("meta alone") << (0x10000000 | 0x01000022) << "key:127";
        QTest::newRow("keypad key") << (0x20000000 | 0x31) << "";
        QTest::newRow("a key without a place") << 0x01000100 << "";
        QTest::newRow("nothing") << 0 << "";
    }
    void qtKeys() {
        QFETCH(int, key);
        QFETCH(QString, action);
        QCOMPARE(QString::fromStdString(action_for_qt_key(key)), action);
    }

    // Rows show that a colon-separated list naming GNOME counts as GNOME, while a GNOME-Flashback
    // list falls to Other.
    void families_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("family");
        QTest::newRow("GNOME") << "GNOME" << int(DesktopFamily::Gnome);
        QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME" << int(DesktopFamily::Gnome);
        QTest::newRow("KDE") << "KDE" << int(DesktopFamily::Kde);
        QTest::newRow("sway") << "sway" << int(DesktopFamily::Other);
        QTest::newRow("GNOME-Flashback is not GNOME Shell") << "GNOME-Flashback:GNOME-Classic" << int(DesktopFamily::Other);
        QTest::newRow("unset") << "" << int(DesktopFamily::Other);
    }
    void families() {
        QFETCH(QString, current);
        QFETCH(int, family);
        QCOMPARE(int(desktop_family(current.toStdString())), family);
    }

    // No key has been set yet, so these answers come from the defaults compiled in initTestCase.
    void gnome_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("action");
        QTest::newRow("workspace left") << int(DesktopCommand::WorkspaceLeft) << "key:super+116";
        QTest::newRow("workspace right") << int(DesktopCommand::WorkspaceRight) << "key:super+121";
        QTest::newRow("overview") << int(DesktopCommand::Overview) << "key:super+1";
        QTest::newRow("application view") << int(DesktopCommand::AppWindows) << "key:super+0";
    }
    // The int column is cast back to DesktopCommand, since the rows store the enum as int.
    void gnome() {
        QFETCH(int, command);
        QFETCH(QString, action);
        QCOMPARE(QString::fromStdString(gnome_shortcut(DesktopCommand(command))), action);
    }

    // What the user changed in GNOME's settings is what gets pressed.
    void gnomeFollowsTheUsersBindings() {
        // The Hyper binding cannot be expressed, so the second binding decides the answer.
        setStrings("org.gnome.desktop.wm.keybindings", "switch-to-workspace-left", {"<Hyper>Left", "<Control><Alt>Up"});
        QCOMPARE(gnome_shortcut(DesktopCommand::WorkspaceLeft), std::string("key:ctrl+alt+126"));
        // No binding of its own: the overview opens with the key pressed alone.
        setStrings("org.gnome.shell.keybindings", "toggle-overview", {});
        QCOMPARE(gnome_shortcut(DesktopCommand::Overview), std::string("key:127"));
        // Nothing pressable at all: the session falls back to the usual key.
        setStrings("org.gnome.desktop.wm.keybindings", "switch-to-workspace-right", {"<Hyper>Right"});
        // An empty string here means no binding of the key could be pressed.
        QCOMPARE(gnome_shortcut(DesktopCommand::WorkspaceRight), std::string());
        // SessionShortcuts uses its own default only where the settings give nothing, as the
        // named-key answer for the right workspace shows; the other two pass the settings' answers
        // through.
        SessionShortcuts session(DesktopFamily::Gnome, QDBusConnection::sessionBus());
        QCOMPARE(QString::fromLatin1(session.shortcut(DesktopCommand::WorkspaceRight)), QStringLiteral("key:ctrl+alt+right"));
        QCOMPARE(QString::fromLatin1(session.shortcut(DesktopCommand::WorkspaceLeft)), QStringLiteral("key:ctrl+alt+126"));
        QCOMPARE(QString::fromLatin1(session.shortcut(DesktopCommand::AppWindows)), QStringLiteral("key:super+0"));
        // Resetting restores the defaults for the tests after this one.
        for (const auto& [schema, key] :
             {std::pair{"org.gnome.desktop.wm.keybindings", "switch-to-workspace-left"},
              std::pair{"org.gnome.desktop.wm.keybindings", "switch-to-workspace-right"},
              std::pair{"org.gnome.shell.keybindings", "toggle-overview"}})
            resetKey(schema, key);
    }

    // asked is kde_shortcut's direct answer and session is SessionShortcuts' answer; the last row
    // shows that with no service the direct answer is empty and the session falls back to its
    // default.
    void kde_data() {
        QTest::addColumn<bool>("service");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("session");
        QTest::newRow("workspace left") << true << int(DesktopCommand::WorkspaceLeft) << "key:ctrl+super+123"
                                        << "key:ctrl+super+123";
        QTest::newRow("workspace right") << true << int(DesktopCommand::WorkspaceRight) << "key:ctrl+super+124"
                                         << "key:ctrl+super+124";
        QTest::newRow("overview past an unpressable key") << true << int(DesktopCommand::Overview) << "key:super+13"
                                                          << "key:super+13";
        QTest::newRow("nothing bound") << true << int(DesktopCommand::AppWindows) << "" << "";
        QTest::newRow("service not running") << false << int(DesktopCommand::WorkspaceLeft) << ""
                                             << "key:ctrl+alt+left";
    }
    void kde() {
        QFETCH(bool, service);
        QFETCH(int, command);
        QFETCH(QString, asked);
        QFETCH(QString, session);
        // The fake runs on this thread's event loop, so it can answer while the test thread waits
        // on its calls.
        QThread thread;
        thread.start();
        FakeGlobalAccel fake;
        fake.moveToThread(&thread);
        // The name includes the row's tag so each row opens a fresh connection, because connecting
        // under an existing name gives back that connection.
        const QString name = QStringLiteral("kde %1").arg(QTest::currentDataTag());
        bool registered = false;
        // Blocks until the lambda has run on the fake's thread, so the connection is made there
        // and registered is final before it is compared.
        QMetaObject::invokeMethod(
            &fake,
            [&] {
                QDBusConnection kde = QDBusConnection::connectToBus(bus_.address(), name);
                // Without the service the connection exists but owns no name, so requests to the
                // service find nobody.
                if (!service) return;
                registered = kde.registerObject(QStringLiteral("/kglobalaccel"), &fake, QDBusConnection::ExportAllSlots) &&
                             kde.registerService(QStringLiteral("org.kde.kglobalaccel"));
            },
            Qt::BlockingQueuedConnection);
        QCOMPARE(registered, service);

        // Always named "us", so every row reuses one connection to the private bus rather than the
        // real session bus.
        const QDBusConnection us = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("us"));
        QVERIFY(us.isConnected());
        QCOMPARE(QString::fromStdString(kde_shortcut(DesktopCommand(command), us)), asked);
        SessionShortcuts shortcuts(DesktopFamily::Kde, us);
        QCOMPARE(QString::fromLatin1(shortcuts.shortcut(DesktopCommand(command))), session);

        // The fake's connection is closed on its own thread, and the thread is stopped and joined,
        // before the fake and the QThread are destroyed at scope end.
        QMetaObject::invokeMethod(
            &fake, [&] { QDBusConnection::disconnectFromBus(name); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

private:
    // Created with the test object and removed when it is destroyed.
    QTemporaryDir schemas_;
    padlark::testing::PrivateSessionBus bus_;
};

// Provides main, which creates the application object that the D-Bus connections and the thread
// need, then runs the tests.
QTEST_MAIN(DesktopShortcutsTest)
#include "desktop_shortcuts_test.moc"
