// What the desktop-shell tests share: the Qt application, a private bus with a client
// connection for the code under test, and a way to run the event loop until something holds.
#pragma once

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "tests/portal/fake_portal.h"

namespace padlark::testing {

inline QCoreApplication& shell_test_app() {
    static int argc = 1;
    static char name[] = "desktop_shell_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Runs the event loop until pred holds (or a generous limit passes).
inline bool pump_until(const std::function<bool()>& pred, int limit_ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// Lets messages in flight arrive (for checking that something did NOT happen).
inline void pump_for(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell_test_app();
        bus_ = std::make_unique<PrivateBus>();
        if (!bus_->ok()) GTEST_SKIP() << "dbus-daemon could not be started";
        client_ = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("padlark-client"));
        ASSERT_TRUE(client_.isConnected());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("padlark-client"));
        bus_.reset();
    }
    // Another program on the same bus.
    QDBusConnection stranger() {
        return QDBusConnection::connectToBus(bus_->address(), QStringLiteral("stranger"));
    }

    std::unique_ptr<PrivateBus> bus_;
    QDBusConnection client_{QString()};
};

// The frontmost application a workspace reports, "" for none.
template <typename W>
std::string frontmost(W& workspace) {
    char out[256];
    return workspace.frontmost_app(out, sizeof out) ? std::string(out) : std::string();
}

}  // namespace padlark::testing
