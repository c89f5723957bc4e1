// The portal backend against a fake RemoteDesktop portal on a private bus: what each action
// sends, consent refused, the restore token, and the portal going away mid-session.
#include "platform/portal/portal_desktop.h"

#include <chrono>
#include <future>
#include <memory>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/portal/fake_portal.h"

namespace padlark::testing {
namespace {

using platform::MouseButton;
using platform::Point;
using platform::portal::PortalDesktop;
using State = PortalDesktop::State;

// The modifier mask these tests pass to post_key as cmd; the chord tests combine it with 0x20000.
constexpr std::uint64_t kCmd = 0x100000;

// One QCoreApplication serves the whole gtest binary and is created on first use. argc and argv
// are static because QCoreApplication requires them to stay valid for its lifetime.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "portal_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

class PortalTest : public ::testing::Test {
protected:
    // Each test gets its own daemon and fake portal, so names, sessions and recorded calls never
    // leak between tests. The settings file lives in a temporary directory, so tokens never touch
    // the real configuration.
    void SetUp() override {
        app();
        bus_ = std::make_unique<PrivateBus>();
        // GTEST_SKIP returns from SetUp, and the test body is then skipped.
        if (!bus_->ok()) GTEST_SKIP() << "dbus-daemon could not be started";
        fake_ = std::make_unique<FakePortal>(bus_->address());
        client_ = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("portal-client"));
        ASSERT_TRUE(client_.isConnected());
        ASSERT_TRUE(dir_.isValid());
        settings_ = std::make_unique<QSettings>(dir_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    }
    void TearDown() override {
        // The desktop goes first, while the client connection and the fake can still take the
        // calls it sends on destruction. The daemon is killed last, after everything connected to
        // it is gone.
        desktop_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
        fake_.reset();
        bus_.reset();
    }

    void make_desktop() { desktop_ = std::make_unique<PortalDesktop>(client_, *settings_); }

    // Runs the event loop until pred holds (or a generous limit passes).
    bool pump_until(const std::function<bool()>& pred, int limit_ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }
    bool calls_reach(int n) {
        return pump_until([&] { return fake_->calls.size() >= n; });
    }
    // ASSERT_* inside this void helper only returns from it, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    void start_session() {
        make_desktop();
        ASSERT_TRUE(desktop_->request_permission());
        ASSERT_TRUE(pump_until([&] { return desktop_->state() != State::Starting; }));
        ASSERT_EQ(desktop_->state(), State::Started) << desktop_->problem().toStdString();
    }

    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<FakePortal> fake_;
    // A placeholder that is not connected; SetUp assigns the real connection.
    QDBusConnection client_{QString()};
    QTemporaryDir dir_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<PortalDesktop> desktop_;
};

TEST_F(PortalTest, AllowedOnceTheTokenIsKeptAndEachActionSendsItsCalls) {
    make_desktop();
    EXPECT_EQ(desktop_->state(), State::Idle) << "without a token nothing starts before the user asks";
    EXPECT_FALSE(desktop_->can_post_events());
    ASSERT_TRUE(desktop_->request_permission());
    ASSERT_TRUE(pump_until([&] { return desktop_->can_post_events(); }));
    // The first session's Start hands out "token-1", and the desktop keeps it under kTokenKey.
    EXPECT_EQ(settings_->value(QLatin1String(PortalDesktop::kTokenKey)).toString(), QStringLiteral("token-1"));

    struct Case {
        const char* what;
        std::function<void(PortalDesktop&)> run;
        QStringList expected;
    };
    const Case cases[] = {
        {"cmd+c", [](PortalDesktop& d) { d.post_key(8, true, kCmd); d.post_key(8, false, kCmd); },
         {"key 29 1", "key 46 1", "key 46 0", "key 29 0"}},
        {"a right click where the pointer is believed to be",
         [](PortalDesktop& d) {
             // The button is posted at the pointer position the desktop already holds, so the
             // expected calls contain buttons only and no motion.
             const Point at = d.pointer();
             d.post_mouse_button(MouseButton::Right, true, at, 1, 0);
             d.post_mouse_button(MouseButton::Right, false, at, 1, 0);
         },
         {"button 273 1", "button 273 0"}},
        {"a warp becomes a relative motion",
         [](PortalDesktop& d) { const Point p = d.pointer(); d.warp(Point{p.x + 30, p.y - 12}); },
         {"motion 30 -12"}},
        {"play/pause", [](PortalDesktop& d) { d.post_media(16, true); d.post_media(16, false); },
         {"key 164 1", "key 164 0"}},
        {"typing by keysym", [](PortalDesktop& d) { d.type_text("h\xc3\xa9\xe2\x9c\x93"); },
         {"keysym 104 1", "keysym 104 0", "keysym 233 1", "keysym 233 0", "keysym 16787219 1", "keysym 16787219 0"}},
    };
    // Once the expected number of calls has arrived, one more processEvents lets any extra call
    // show up before the lists are compared.
    for (const Case& c : cases) {
        fake_->calls.clear();
        c.run(*desktop_);
        ASSERT_TRUE(calls_reach(static_cast<int>(c.expected.size()))) << c.what;
        QCoreApplication::processEvents();
        EXPECT_EQ(fake_->calls, c.expected) << c.what << ": " << fake_->calls.join(u',').toStdString();
    }

    // Smooth scrolling, finished after a quiet spell.
    fake_->calls.clear();
    // The expected lines show each scroll amount negated in dy (40 becomes -40, -15 becomes 15),
    // followed by a finish once nothing more is posted.
    desktop_->post_scroll(40);
    desktop_->post_scroll(-15);
    ASSERT_TRUE(pump_until([&] { return fake_->calls.contains(QStringLiteral("axis finish")); }));
    EXPECT_EQ(fake_->calls, (QStringList{"axis 0 -40", "axis 0 15", "axis finish"}));
}

TEST_F(PortalTest, ARefusedDialogPostsNothingForgetsTheTokenAndCanBeAskedAgain) {
    // A kept token makes the desktop start a session as soon as it is made, so the refusal comes
    // without request_permission.
    settings_->setValue(QLatin1String(PortalDesktop::kTokenKey), QStringLiteral("stale"));
    fake_->refuse = true;
    make_desktop();  // a kept token starts at once
    ASSERT_TRUE(pump_until([&] { return desktop_->state() == State::Refused; }));
    EXPECT_FALSE(desktop_->problem().isEmpty());
    EXPECT_FALSE(settings_->contains(QLatin1String(PortalDesktop::kTokenKey)));
    desktop_->post_key(8, true, 0);
    desktop_->post_key(8, false, 0);
    desktop_->type_text("x");
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake_->calls.isEmpty());

    fake_->refuse = false;
    ASSERT_TRUE(desktop_->request_permission());
    ASSERT_TRUE(pump_until([&] { return desktop_->state() == State::Started; }));
    // The first session carried the kept token; after the refusal, asking again sends an empty
    // one.
    EXPECT_EQ(fake_->restore_tokens, (QStringList{"stale", ""})) << "asked again without the refused token";
}

TEST_F(PortalTest, AKeptTokenIsHandedBackAndReplacedByTheNewOne) {
    settings_->setValue(QLatin1String(PortalDesktop::kTokenKey), QStringLiteral("kept-7"));
    make_desktop();
    ASSERT_TRUE(pump_until([&] { return desktop_->can_post_events(); }));
    EXPECT_EQ(fake_->restore_tokens, QStringList{"kept-7"});
    EXPECT_EQ(settings_->value(QLatin1String(PortalDesktop::kTokenKey)).toString(), QStringLiteral("token-1"));
}

TEST_F(PortalTest, ThePortalGoingAwayOrClosingTheSessionStopsPostingUntilAllowedAgain) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // Losing the service name alone must bring the desktop back to Idle.
    fake_->vanish();
    ASSERT_TRUE(pump_until([&] { return desktop_->state() == State::Idle; }));
    EXPECT_FALSE(desktop_->can_post_events());
    // The portal's return does not restart the session by itself, so the key posted next is
    // dropped.
    ASSERT_TRUE(fake_->appear());
    desktop_->post_key(0, true, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake_->calls.isEmpty());

    ASSERT_TRUE(desktop_->request_permission());
    ASSERT_TRUE(pump_until([&] { return desktop_->state() == State::Started; }));
    // The Closed signal from the desktop's side must also end the session and leave a reason in
    // problem().
    fake_->close_session();
    ASSERT_TRUE(pump_until([&] { return desktop_->state() == State::Idle; }));
    EXPECT_FALSE(desktop_->problem().isEmpty());
}

TEST_F(PortalTest, ACharacterTheLayoutLacksIsSkippedAndTheRestIsTyped) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // This is the keysym the first test expects for the text's last character (16787219), now
    // answered with an error.
    fake_->unknown_keysyms.insert(0x1002713);
    desktop_->type_text("a\xe2\x9c\x93" "b");
    ASSERT_TRUE(calls_reach(4));
    // A 100 ms wait lets any late call for the skipped character show before the comparison.
    pump_until([] { return false; }, 100);
    EXPECT_EQ(fake_->calls, (QStringList{"keysym 97 1", "keysym 97 0", "keysym 98 1", "keysym 98 0"}));
    EXPECT_EQ(desktop_->state(), State::Started);
}

TEST_F(PortalTest, TheActionToolPostsThroughThePortal) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool is pointed at the private bus with the portal backend forced. Its config home is
    // the temporary directory, so the token it keeps is readable below. Without DISPLAY or
    // WAYLAND_DISPLAY it has no other way to post.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
    env.insert(QStringLiteral("PADLARK_BACKEND"), QStringLiteral("portal"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(PADLARK_ACTION_BIN),
               {QStringLiteral("--explain"), QStringLiteral("key:cmd+c"), QStringLiteral("key:cmd+shift+21"),
                QStringLiteral("mouse:right")});
    ASSERT_TRUE(tool.waitForStarted());
    // The fake portal answers on this thread's event loop, so this pumps events instead of
    // blocking in waitForFinished, which would stall the tool's calls.
    ASSERT_TRUE(pump_until([&] { return tool.state() == QProcess::NotRunning; }, 20000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("backend: portal"))) << out.toStdString();
    // Three actions give 12 calls: cmd+c gives four, the cmd+shift chord six, and the right click
    // two.
    const QStringList expected = {"key 29 1",  "key 46 1", "key 46 0", "key 29 0",     "key 29 1",    "key 42 1",
                                  "key 5 1",   "key 5 0",  "key 42 0", "key 29 0",     "button 273 1", "button 273 0"};
    EXPECT_EQ(fake_->calls, expected) << fake_->calls.join(u',').toStdString();
    // The tool keeps its token under the config home set above, in the same key the desktop uses.
    QSettings kept(dir_.filePath(QStringLiteral("quillmere/padlark.conf")), QSettings::IniFormat);
    EXPECT_EQ(kept.value(QLatin1String(PortalDesktop::kTokenKey)).toString(), QStringLiteral("token-1"));
}

TEST_F(PortalTest, ChordsArriveInTheOrderPostedWithNoKeyLeftDown) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // cmd+shift+4, the chord that came out of order through a real portal.
    constexpr int kChords = 20;
    QStringList expected;
    // Twenty chords of six calls each, 120 in all, are posted without waiting, so the desktop has
    // to queue them.
    for (int i = 0; i < kChords; ++i) {
        desktop_->post_key(21, true, kCmd | 0x20000);
        desktop_->post_key(21, false, kCmd | 0x20000);
        expected << "key 29 1" << "key 42 1" << "key 5 1" << "key 5 0" << "key 42 0" << "key 29 0";
    }
    // Right after posting, at most one call is outstanding; the rest wait in the desktop's queue.
    EXPECT_LE(desktop_->calls_in_flight(), 1);
    ASSERT_TRUE(pump_until([&] { return fake_->calls.size() >= expected.size(); }, 30000));
    // Waiting three batch windows lets any call reversed by the fake's batching arrive before the
    // comparison.
    pump_until([] { return false; }, 3 * FakePortal::kBackendWindowMs);
    EXPECT_EQ(fake_->calls, expected);
    // An empty queue shows the desktop sent every chord and kept nothing back.
    EXPECT_EQ(desktop_->calls_waiting(), 0u);
}

TEST_F(PortalTest, KeysStillQueuedOrDownWhenTheApplicationQuitsArriveInOrderAndAreReleased) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    for (int i = 0; i < 3; ++i) {
        desktop_->post_key(21, true, kCmd | 0x20000);
        desktop_->post_key(21, false, kCmd | 0x20000);
    }
    desktop_->post_key(8, true, kCmd);  // cmd+c held down at quit
    // Destroying the desktop must still deliver the 18 queued chord calls and release cmd+c, which
    // adds four lines for 22 in all.
    desktop_.reset();
    ASSERT_TRUE(calls_reach(22)) << fake_->calls.join(u',').toStdString();
    QStringList expected;
    for (int i = 0; i < 3; ++i) expected << "key 29 1" << "key 42 1" << "key 5 1" << "key 5 0" << "key 42 0" << "key 29 0";
    expected << "key 29 1" << "key 46 1" << "key 46 0" << "key 29 0";
    EXPECT_EQ(fake_->calls, expected) << fake_->calls.join(u',').toStdString();
}

TEST_F(PortalTest, NothingIsAskedAtStartAndTheFirstInputAsksOnce) {
    make_desktop();
    // version() reaching 1 shows the desktop read the portal's property without opening a session,
    // since sessions is still 0.
    ASSERT_TRUE(pump_until([&] { return desktop_->version() == 1; }));
    EXPECT_EQ(fake_->sessions, 0);
    EXPECT_NE(desktop_->permission().indexOf(QStringLiteral("once per login")), -1) << desktop_->permission().toStdString();

    desktop_->post_key(8, true, 0);  // asks; this key itself is not delivered minutes later
    desktop_->post_key(8, false, 0);
    ASSERT_TRUE(pump_until([&] { return desktop_->can_post_events(); }));
    EXPECT_EQ(fake_->sessions, 1);
    desktop_->post_key(8, true, 0);
    desktop_->post_key(8, false, 0);
    ASSERT_TRUE(calls_reach(2));
    // Only the second press and release arrive; the key that triggered the request was not
    // replayed.
    EXPECT_EQ(fake_->calls, (QStringList{"key 46 1", "key 46 0"}));

    // The desktop ends the session: the next input does not ask again by itself.
    fake_->close_session();
    ASSERT_TRUE(pump_until([&] { return desktop_->state() == State::Idle; }));
    desktop_->post_key(8, true, 0);
    // A 50 ms wait gives a wrongly started request time to reach the fake before sessions is
    // checked.
    pump_until([] { return false; }, 50);
    EXPECT_EQ(fake_->sessions, 1);
    EXPECT_EQ(desktop_->state(), State::Idle);
}

TEST_F(PortalTest, WhatThePortalGrantedIsSaidInWords) {
    struct Case {
        uint version;
        uint granted;
        const char* before;
        const char* after;
    };
    // granted_devices 3 means keyboard and pointer, 1 keyboard only, 2 pointer only; the version
    // changes the wording used before consent.
    const Case cases[] = {
        {1, 3, "asks for remote control once per login", "yes: the desktop portal granted the keyboard and the pointer"},
        {2, 1, "asks for remote control once, when input is first needed", "yes: the desktop portal granted the keyboard only"},
        {1, 2, "once per login", "yes: the desktop portal granted the pointer only"},
    };
    for (const Case& c : cases) {
        fake_->interface_version = c.version;
        fake_->granted_devices = c.granted;
        // Without a kept token, each new desktop waits for request_permission.
        settings_->clear();  // no kept token: nothing starts by itself
        make_desktop();
        ASSERT_TRUE(pump_until([&] { return desktop_->version() == c.version; }));
        EXPECT_NE(desktop_->permission().indexOf(QLatin1String(c.before)), -1) << desktop_->permission().toStdString();
        ASSERT_TRUE(desktop_->request_permission());
        ASSERT_TRUE(pump_until([&] { return desktop_->can_post_events(); }));
        EXPECT_EQ(desktop_->permission(), QLatin1String(c.after));
        desktop_.reset();
    }
}

TEST_F(PortalTest, ARequestNobodyAnswersEndsWithWhatToCheck) {
    fake_->silent = true;
    make_desktop();
    // The 200 ms limit makes the silent Start time out quickly and leave Failed.
    desktop_->set_answer_timeout_ms(200);
    ASSERT_TRUE(desktop_->request_permission());
    ASSERT_TRUE(pump_until([&] { return desktop_->state() != State::Starting; }));
    EXPECT_EQ(desktop_->state(), State::Failed);
    for (const char* part : {"did not answer", "xdg-desktop-portal", "dialog"})
        EXPECT_NE(desktop_->problem().indexOf(QLatin1String(part)), -1) << desktop_->problem().toStdString();
    // The permission text for a failed request starts with "no: ".
    EXPECT_TRUE(desktop_->permission().startsWith(QStringLiteral("no: "))) << desktop_->permission().toStdString();
}

TEST_F(PortalTest, ThePortalCountsOnlyWhereItOffersRemoteControl) {
    struct Case {
        const char* what;
        std::function<void(FakePortal&)> arrange;
        bool available;
        const char* reason_part;
    };
    const Case cases[] = {
        {"the portal with RemoteDesktop", [](FakePortal&) {}, true, ""},
        {"the name without the interface (a back-end that failed to start)",
         [](FakePortal& f) { f.withdraw_interface(); }, false, "offers no remote control"},
        {"no portal at all", [](FakePortal& f) { f.vanish(); }, false, "not on the session bus"},
    };
    // Each case starts from a fresh fake, because vanish and withdraw_interface leave it unusable;
    // it is replaced at the end of the loop.
    for (const Case& c : cases) {
        c.arrange(*fake_);
        std::string why = "unset";
        uint version = 0;
        // Asked from another thread: the fake answers on this one, which keeps running meanwhile.
        std::future<bool> found =
            std::async(std::launch::async, [&] { return PortalDesktop::available(client_, &why, &version); });
        // The 10 s limit bounds a call that never returns, and pumping lets the fake answer
        // meanwhile.
        ASSERT_TRUE(pump_until([&] { return found.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
        EXPECT_EQ(found.get(), c.available) << c.what;
        if (c.available) {
            EXPECT_EQ(version, 1u) << c.what;
            EXPECT_TRUE(why.empty()) << c.what << ": " << why;
        } else {
            EXPECT_NE(why.find(c.reason_part), std::string::npos) << c.what << ": " << why;
        }
        fake_.reset();
        fake_ = std::make_unique<FakePortal>(bus_->address());
    }
}

// Runs padlark-action against the fake portal; returns its standard output.
QString run_action_tool(const QString& bus_address, const QString& config_home, const QStringList& arguments,
                        const std::function<bool(const std::function<bool()>&, int)>& pump, int* exit_code) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_address);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_home);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("padlark-test-no-such-display"));
    env.remove(QStringLiteral("PADLARK_BACKEND"));
    env.remove(QStringLiteral("DISPLAY"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(PADLARK_ACTION_BIN), arguments);
    if (!tool.waitForStarted()) return {};
    pump([&] { return tool.state() == QProcess::NotRunning; }, 20000);
    *exit_code = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput()) + QString::fromUtf8(tool.readAllStandardError());
}

TEST_F(PortalTest, ExplainingAsksNothingAndSaysWhyThePortalIsOrIsNotUsed) {
    auto pump = [this](const std::function<bool()>& pred, int limit) { return pump_until(pred, limit); };
    int code = -1;
    // --explain must choose the portal and describe consent without opening a session.
    QString out = run_action_tool(bus_->address(), dir_.path(), {QStringLiteral("--explain")}, pump, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("backend: portal"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("can post input: not yet: this desktop asks for remote control once per login")))
        << out.toStdString();
    EXPECT_EQ(fake_->sessions, 0) << "explaining opened no consent dialog";

    // A portal that keeps its name but lost its RemoteDesktop is passed over, and the reason says so.
    fake_->withdraw_interface();
    // The same config home is reused, so only the withdrawn interface changes the outcome.
    out = run_action_tool(bus_->address(), dir_.path(), {QStringLiteral("--explain")}, pump, &code);
    EXPECT_FALSE(out.contains(QStringLiteral("backend: portal"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("offers no remote control"))) << out.toStdString();
    EXPECT_EQ(fake_->sessions, 0);
}

}  // namespace
}  // namespace padlark::testing
