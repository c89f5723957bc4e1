// Start-up in its order against the real engine on the simulated platform: the configuration
// file is created or rewritten before the engine reads it, the engine starts with its path, and
// the state, icon, menu and settings window follow.
#include <QtTest>

#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/app_delegate.h"
#include "app/settings_window_host.h"
#include "app/state_events.h"
#include "app_core/app_state.h"
#include "engine/engine_readout.h"
#include "engine/padlark_engine.h"
#include "platform/sim/sim_platform.h"
#include "settings/config_file.h"
#include "settings/settings_store.h"
#include "settings/touch_monitor.h"
#include "settings_window/nav.h"

using namespace padlark::app;

namespace {
// The real engine and outside world, with devices from the simulated platform.
struct StartupFixture {
    explicit StartupFixture(bool canPost = true) {
        sim.desktop.can_post = canPost;
        sim.install();
        padlark::engine::readout::reset_for_tests();
        configPath = dir.filePath(QStringLiteral("padlark/config"));
    }
    ~StartupFixture() {
        delegate.reset();
        padlark::engine::readout::reset_for_tests();
        padlark::platform::install(padlark::platform::Platform{});  // nothing points at `sim` after this
    }
    // The store is created when the test says so: it reads the file at creation.
    void start() {
        store = std::make_unique<padlark::settings::SettingsStore>(configPath);
        env = makeSystemEnvironment();
        state = std::make_unique<AppState>(*env);
        delegate = std::make_unique<AppDelegate>(*state, *store, touch);
        delegate->setTrayHostProbe([this] { return trayHost; });
        started = delegate->applicationDidFinishLaunching();
    }
    QString readFile(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString configPath;
    padlark::platform::sim::SimPlatform sim;
    padlark::settings::TouchMonitor touch;
    std::unique_ptr<padlark::settings::SettingsStore> store;
    std::unique_ptr<AppEnvironment> env;
    std::unique_ptr<AppState> state;
    std::unique_ptr<AppDelegate> delegate;
    bool started = false;
    bool trayHost = true;  // what the session's tray probe answers
};

QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return texts;
}
}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // No session bus: every start is the only instance.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/padlark-test-bus");
    }

    void missingFileIsCreatedBeforeTheEngineStarts() {
        StartupFixture f;
        QVERIFY(!QFile::exists(f.configPath));
        f.start();
        QVERIFY(f.started);
        QVERIFY(QFile::exists(f.configPath));
        QCOMPARE(padlark::settings::readConfigFile(f.configPath), f.store->configText());
        // The engine started on that path and found the three remotes' sections in it.
        QVERIFY(!f.state->engineFailed());
        QCOMPARE(QString::fromUtf8(padlark::engine::readout::config_path()), f.configPath);
        QCOMPARE(padlark::engine::readout::profile_count(), 3);
        QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("padlark/config.before-app"))));
    }

    void differentTextIsRewrittenWithABackup() {
        StartupFixture f;
        QDir().mkpath(f.dir.filePath(QStringLiteral("padlark")));
        // A hand-edited file: a key of 614's section with odd spacing, nothing else.
        const QByteArray handWritten = "[614]\n  move_speed   =   1200\n";
        QFile file(f.configPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(handWritten);
        file.close();
        f.start();
        QCOMPARE(padlark::settings::readConfigFile(f.configPath), f.store->configText());
        QCOMPARE(f.readFile(f.dir.filePath(QStringLiteral("padlark/config.before-app"))).toUtf8(), handWritten);
        QCOMPARE(f.store->profiles().at(614).at("move_speed"), std::string("1200"));
        QVERIFY(!f.state->engineFailed());
    }

    void matchingTextIsLeftAlone() {
        StartupFixture f;
        {
            padlark::settings::SettingsStore writer(f.configPath);
            writer.setReloadHandler([] {});
            QVERIFY(writer.save());
        }
        const QDateTime before = QFileInfo(f.configPath).lastModified();
        QTest::qWait(20);
        f.start();
        QCOMPARE(QFileInfo(f.configPath).lastModified(), before);
        QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("padlark/config.before-app"))));
    }

    void debugVariable_data() {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("debug");
        QTest::newRow("unset") << false << QByteArray() << 0;
        QTest::newRow("empty") << true << QByteArray("") << 1;
        QTest::newRow("zero still counts") << true << QByteArray("0") << 1;
    }
    void debugVariable() {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(int, debug);
        if (set) qputenv("PADLARK_DEBUG", value);
        else qunsetenv("PADLARK_DEBUG");
        StartupFixture f;
        f.start();
        qunsetenv("PADLARK_DEBUG");
        QCOMPARE(int(padlark::engine::readout::debug_enabled()), debug);
    }

    void connectedRemoteShowsInStateIconAndMenu() {
        StartupFixture f;
        f.sim.touch.attach(41, 788);
        f.start();
        QCOMPARE(f.state->connected(), QList<int>({788}));
        QCOMPARE(f.delegate->iconSymbol(), std::string_view("appletvremote.gen1.fill"));
        QVERIFY(!f.delegate->iconDisabled());
        f.delegate->menuNeedsUpdate();
        QCOMPARE(menuTexts(f.delegate->menu()),
                 QStringList({"Siri Remote (2nd generation) connected", "---", "Enabled", "Settings…", "---",
                              "Quit Padlark"}));
        QVERIFY(f.delegate->pollTimer()->isActive());
        QCOMPARE(f.delegate->pollTimer()->interval(), padlark::app::StateEvents::kSafetyPollMs);
        QVERIFY(!f.delegate->window());  // allowed to post: no window at start-up

        // Switching off from the menu: outline icon, drawn disabled, engine told.
        f.delegate->toggleEnabled();
        QVERIFY(!padlark::engine::readout::enabled());
        QCOMPARE(f.delegate->iconSymbol(), std::string_view("appletvremote.gen1"));
        QVERIFY(f.delegate->iconDisabled());
        f.delegate->menuNeedsUpdate();
        QCOMPARE(f.delegate->menu()->actions().first()->text(), QStringLiteral("Padlark is off"));
        QVERIFY(!f.delegate->menu()->actions().first()->isEnabled());
    }

    void notAllowedToPostOpensTheSettings() {
        StartupFixture f(/*canPost=*/false);
        f.start();
        QVERIFY(!f.state->trusted());
        QVERIFY(f.delegate->iconDisabled());
        QVERIFY(f.delegate->window());
        QVERIFY(f.delegate->window()->isVisible());
        QVERIFY(f.touch.isStarted());
        f.delegate->menuNeedsUpdate();
        QCOMPARE(f.delegate->menu()->actions().at(1)->text(), QStringLiteral("Finish Setup…"));
        // It leads to the General page, where the setup lines say what is missing.
        padlark::ui::Nav::shared().setPage(padlark::ui::Page::Voice);
        f.delegate->menu()->actions().at(1)->trigger();
        QCOMPARE(padlark::ui::Nav::shared().page(), padlark::ui::Page::General);
        QVERIFY(f.delegate->window()->isVisible());
    }

    // Without a tray the icon is nowhere to be seen: the window opens and says how to come back.
    void windowOpensWhereNothingShowsTheIcon_data() {
        QTest::addColumn<bool>("canPost");
        QTest::addColumn<bool>("trayHost");
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("notice");
        QTest::newRow("tray, allowed to post") << true << true << false << false;
        QTest::newRow("no tray, allowed to post") << true << false << true << true;
        QTest::newRow("tray, not allowed to post") << false << true << true << false;
        QTest::newRow("no tray, not allowed to post") << false << false << true << true;
    }
    void windowOpensWhereNothingShowsTheIcon() {
        QFETCH(bool, canPost);
        QFETCH(bool, trayHost);
        QFETCH(bool, window);
        QFETCH(bool, notice);
        StartupFixture f(canPost);
        f.trayHost = trayHost;
        f.start();
        QCOMPARE(f.delegate->trayHostAbsent(), !trayHost);
        QCOMPARE(f.delegate->window() != nullptr, window);
        if (!window) return;
        SettingsWindow* shown = f.delegate->window();
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->noTrayNotice()->isVisible(), notice);
        if (notice) {
            const QString text = shown->noTrayNotice()->text();
            QVERIFY(text.contains(QStringLiteral("keeps running")));
            QVERIFY(text.contains(QStringLiteral("start Padlark again")));
        }
        // Closing it leaves Padlark running; asking again brings the same window back.
        shown->close();
        QVERIFY(!shown->isVisible());
        f.delegate->showSettings();
        QCOMPARE(f.delegate->window(), shown);
        QCOMPARE(shown->noTrayNotice()->isVisible(), notice);
    }

    void settingsWindowFollowsTheConnectedRemote() {
        StartupFixture f;
        f.sim.touch.attach(41, 788);
        f.start();
        f.store->setSelected(621);
        f.delegate->showSettings();
        SettingsWindow* window = f.delegate->window();
        // 760 × 600 where the screen has room; the offscreen screen is 800 × 600, so the height
        // gives way to the title bar.
        QCOMPARE(window->width(), 760);
        QVERIFY(window->height() <= 600);
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window->geometry()));
        QCOMPARE(window->windowTitle(), QStringLiteral("Padlark"));
        QCOMPARE(f.store->selected(), 788);
        QVERIFY(f.touch.isStarted());

        window->close();
        QVERIFY(!f.touch.isStarted());
        f.delegate->showSettings();
        QCOMPARE(f.delegate->window(), window);  // the same window comes back
        QVERIFY(f.touch.isStarted());
    }

    void selectionStaysWithNothingConnected() {
        StartupFixture f;
        f.start();
        f.store->setSelected(621);
        f.delegate->showSettings();
        QCOMPARE(f.store->selected(), 621);
    }

    void terminationSwitchesTheEngineOff() {
        StartupFixture f;
        f.start();
        QVERIFY(padlark::engine::readout::enabled());
        f.delegate->applicationWillTerminate();
        QVERIFY(!padlark::engine::readout::enabled());
    }

    void statusReportsAreQueued() {
        StartupFixture f;
        f.start();
        QVERIFY(padlark_on_status);
        QVERIFY(padlark_on_voice);
        QSignalSpy remotes(f.delegate.get(), &AppDelegate::remotesChanged);
        QSignalSpy voice(f.delegate.get(), &AppDelegate::voiceButton);
        f.sim.touch.attach(7, 614);
        f.sim.queue.run_until(f.sim.queue.now() + 5001);  // the engine's device rescan
        padlark_on_voice(788, 1);
        QCOMPARE(voice.count(), 0);  // nothing runs inside the engine's call
        QTRY_COMPARE(voice.count(), 1);
        QCOMPARE(voice.at(0).at(0).toInt(), 788);
        QCOMPARE(voice.at(0).at(1).toBool(), true);
        QTRY_VERIFY(remotes.count() >= 1);
        QCOMPARE(f.state->connected(), QList<int>({614}));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
