// The KDE Plasma path against a fake KWin on a private bus: the script is loaded and run (both
// places KWin versions put a script), reports from KWin are followed, reports from anyone else
// are refused, KWin going away and coming back, and the script unloaded at the end.
#include "platform/desktop_shell/kwin_workspace.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/desktop_shell/fake_shells.h"
#include "tests/desktop_shell/shell_test_support.h"

namespace padlark::testing {
namespace {

using platform::desktop_shell::KwinWorkspace;
using State = KwinWorkspace::State;

class KwinTest : public BusTest {
protected:
    void SetUp() override {
        BusTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(dir_.isValid());
        // The script folder does not exist yet, so the workspace has to create it.
        script_dir_ = dir_.filePath(QStringLiteral("runtime/padlark"));
    }
    void TearDown() override {
        // The workspace goes first, because its teardown unloads the script through the fake.
        workspace_.reset();
        kwin_.reset();
        BusTest::TearDown();
    }
    void start() { workspace_ = std::make_unique<KwinWorkspace>(client_, script_dir_); }
    bool running() {
        // The Running state alone is not enough; frontmost becomes non-empty only after the
        // script's first report arrives.
        return pump_until([&] { return workspace_->state() == State::Running && !frontmost(*workspace_).empty(); });
    }

    QTemporaryDir dir_;
    QString script_dir_;
    std::unique_ptr<FakeKwin> kwin_;
    std::unique_ptr<KwinWorkspace> workspace_;
};

TEST_F(KwinTest, TheScriptIsLoadedRunReportsFocusAndIsUnloaded) {
    struct Case {
        const char* what;
        bool numbered_paths;
        bool stale_plugin;
    };
    // In the stale case the first load fails, so the workspace must unload its own plugin name and
    // load again. That gives one unload before stopping and two after.
    const Case cases[] = {
        {"KWin 6: the script at /Scripting/ScriptN", false, false},
        {"KWin before 5.27: the script at /N", true, false},
        {"a script of the same name still loaded", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kwin_ = std::make_unique<FakeKwin>(bus_->address(), c.numbered_paths);
        kwin_->stale_plugin = c.stale_plugin;
        start();
        ASSERT_TRUE(running()) << workspace_->status().toStdString();

        // Only one load is recorded, because the failed stale load returns before recording
        // anything.
        ASSERT_EQ(kwin_->loaded_paths.size(), 1);
        EXPECT_EQ(kwin_->loaded_paths[0], workspace_->script_path());
        EXPECT_EQ(QFileInfo(kwin_->loaded_paths[0]).path(), script_dir_);
        EXPECT_EQ(kwin_->loaded_plugins, QStringList{workspace_->plugin_name()});
        // The loaded copy is the shipped script with this connection's name in it.
        QString expected = KwinWorkspace::shipped_script();
        ASSERT_FALSE(expected.isEmpty());
        // The marker is replaced by the client connection's unique name, which the fake's report
        // then extracts as the call target.
        expected.replace(QLatin1String(KwinWorkspace::kBusNameMarker), client_.baseService());
        EXPECT_EQ(kwin_->script_texts[0], expected);
        EXPECT_EQ(kwin_->unloaded_plugins.isEmpty(), !c.stale_plugin);
        EXPECT_EQ(kwin_->runs, 1);

        // This is the fake's default active app, reported when the script ran.
        EXPECT_EQ(frontmost(*workspace_), "org.kde.dolphin");
        const struct {
            const char* reported;
            const char* frontmost;
        } focus[] = {
            {"firefox", "firefox"},
            {"org.kde.konsole.desktop", "org.kde.konsole"},
            {"", ""},
            {"org.kde.dolphin", "org.kde.dolphin"},
        };
        for (const auto& f : focus) {
            kwin_->activate(QString::fromUtf8(f.reported));
            EXPECT_TRUE(pump_until([&] { return frontmost(*workspace_) == f.frontmost; })) << f.reported;
        }
        // Any errors here would mean the workspace refused reports coming from KWin's own
        // connection.
        EXPECT_TRUE(kwin_->report_errors.isEmpty()) << kwin_->report_errors.join(u' ').toStdString();

        const QString plugin = workspace_->plugin_name(), path = workspace_->script_path();
        workspace_.reset();
        // The fake answers on this thread, so only after the workspace stopped waiting.
        EXPECT_TRUE(pump_until([&] { return kwin_->unloaded_plugins.count(plugin) == (c.stale_plugin ? 2 : 1); }));
        EXPECT_FALSE(QFile::exists(path)) << "the copy is removed with the workspace";
        kwin_.reset();
    }
}

TEST_F(KwinTest, WhatKilledInstancesLeftIsUnloadedAndRemovedAndLiveOnesAreLeftAlone) {
    QDBusConnection other = stranger();  // another Padlark that still runs
    ASSERT_TRUE(other.isConnected());
    // Plugin names are built from a unique name with the colon dropped and the dots turned into
    // underscores. For example, ":1.9999" becomes padlark-active-window-1_9999.
    auto plugin_of = [](QString name) { return QStringLiteral("padlark-active-window-") + name.remove(u':').replace(u'.', u'_'); };
    const QString live = plugin_of(other.baseService());
    // This name stands for an instance that was killed, so it must not be held by any connection
    // on the private bus.
    const QString dead = plugin_of(QStringLiteral(":1.9999"));
    ASSERT_TRUE(QDir().mkpath(script_dir_));
    for (const QString& name : {live + QStringLiteral(".js"), dead + QStringLiteral(".js"), QStringLiteral("notes.js")}) {
        QFile file(QDir(script_dir_).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("// left over\n");
    }
    kwin_ = std::make_unique<FakeKwin>(bus_->address(), false);
    start();
    ASSERT_TRUE(running()) << workspace_->status().toStdString();
    // Only the dead instance's plugin is unloaded. notes.js, which lacks the prefix, and the live
    // instance's script stay in the folder.
    EXPECT_EQ(kwin_->unloaded_plugins, QStringList{dead});
    QStringList left = QDir(script_dir_).entryList(QDir::Files);
    left.sort();
    QStringList expected = {live + QStringLiteral(".js"), QStringLiteral("notes.js"), workspace_->plugin_name() + QStringLiteral(".js")};
    expected.sort();
    EXPECT_EQ(left, expected);
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
}

TEST_F(KwinTest, ReportsFromAnyoneButKwinAreRefused) {
    kwin_ = std::make_unique<FakeKwin>(bus_->address(), false);
    start();
    ASSERT_TRUE(running());

    QDBusConnection other = stranger();
    QDBusMessage call = QDBusMessage::createMethodCall(client_.baseService(), QLatin1String(KwinWorkspace::kObjectPath),
                                                       QStringLiteral("quillmere.padlark.ActiveWindow"), QStringLiteral("Report"));
    call << QStringLiteral("evil.app");
    // The call comes from a connection other than KWin's, so it must get AccessDenied and leave
    // the frontmost app unchanged.
    const QDBusMessage answer = other.call(call, QDBus::BlockWithGui, 5000);
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_EQ(frontmost(*workspace_), "org.kde.dolphin");
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
}

TEST_F(KwinTest, KwinLeavingMeansNoApplicationAndItsReturnLoadsTheScriptAgain) {
    kwin_ = std::make_unique<FakeKwin>(bus_->address(), false);
    start();
    ASSERT_TRUE(running());

    kwin_->vanish();
    ASSERT_TRUE(pump_until([&] { return workspace_->state() == State::NoKwin; }));
    EXPECT_EQ(frontmost(*workspace_), "");

    // The active app changes before KWin returns, so the frontmost value can only come from a
    // report by the newly loaded script.
    kwin_->active = QStringLiteral("org.kde.kate");
    ASSERT_TRUE(kwin_->appear());
    ASSERT_TRUE(running());
    // Two loads: the one before KWin vanished and the one after its name came back.
    EXPECT_EQ(kwin_->loaded_paths.size(), 2);
    EXPECT_EQ(frontmost(*workspace_), "org.kde.kate");
}

TEST_F(KwinTest, WithoutKwinOrAPlaceForTheScriptNoApplicationIsFrontmost) {
    start();  // nobody owns org.kde.KWin
    // This is checked without pumping events, so NoKwin is decided while the workspace is being
    // constructed.
    EXPECT_EQ(workspace_->state(), State::NoKwin);
    EXPECT_EQ(frontmost(*workspace_), "");
    EXPECT_NE(workspace_->status().indexOf(QStringLiteral("per-app rules see no application")), -1);
    workspace_.reset();

    // A file where the script's directory should be.
    QFile blocker(dir_.filePath(QStringLiteral("runtime")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    kwin_ = std::make_unique<FakeKwin>(bus_->address(), false);
    start();
    EXPECT_EQ(workspace_->state(), State::Failed);
    EXPECT_NE(workspace_->status().indexOf(script_dir_), -1) << workspace_->status().toStdString();
    // Events are pumped first, so any load call would have arrived before the check that none did.
    pump_for(100);
    EXPECT_TRUE(kwin_->loaded_paths.isEmpty());
    EXPECT_EQ(frontmost(*workspace_), "");
}

}  // namespace
}  // namespace padlark::testing
