// Start-up on the desktop portal with a restore token kept from an earlier start: the session
// platform is handed over with the portal's answer in, so the application does not take "not
// answered yet" for "not allowed" (and open its settings window for nothing).
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/portal/portal_desktop.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/session_platform.h"
#include "tests/portal/fake_portal.h"

namespace padlark::testing {
namespace {

using platform::portal::PortalDesktop;

TEST(SessionStart, AKeptTokensAnswerIsInWhenStartUpGoesOn) {
    static int argc = 1;
    static char name[] = "session_start_tests";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    PrivateBus bus;
    if (!bus.ok()) GTEST_SKIP() << "dbus-daemon could not be started";
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Before the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("PADLARK_BACKEND", "portal");
    qputenv("XDG_SESSION_TYPE", "wayland");
    for (const char* unset : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP"}) qunsetenv(unset);

    const struct {
        const char* what;
        bool refuse;
        bool can_post;
        PortalDesktop::State state;
    } cases[] = {
        {"the portal starts the session from the token", false, true, PortalDesktop::State::Started},
        {"the desktop forgot the permission and the user refuses", true, false, PortalDesktop::State::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QSettings kept(config.filePath(QStringLiteral("quillmere/padlark.conf")), QSettings::IniFormat);
            kept.setValue(QLatin1String(PortalDesktop::kTokenKey), QStringLiteral("token-from-before"));
        }
        FakePortal portal(bus.address());
        portal.refuse = c.refuse;
        platform::qt::QtMainQueue queue;
        platform::qt::SessionPlatform session(queue, queue);
        ASSERT_NE(session.portal_desktop(), nullptr) << session.describe();
        EXPECT_EQ(session.portal_desktop()->state(), c.state);
        EXPECT_EQ(session.desktop().can_post_events(), c.can_post);
        EXPECT_EQ(portal.restore_tokens, QStringList{QStringLiteral("token-from-before")});
    }
}

}  // namespace
}  // namespace padlark::testing
