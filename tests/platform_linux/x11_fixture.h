// One private Xvfb per test program, with a receiving window and the backend under test on
// their own connections.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "platform/linux/poll_loop.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_desktop.h"
#include "tests/platform_linux/x_receiver.h"
#include "tests/platform_linux/xvfb_server.h"

namespace padlark::testing {

class X11Test : public ::testing::Test {
protected:
    // Started at first use, stopped when the program exits.
    static XvfbServer& server() {
        static XvfbServer instance(1280, 800);
        return instance;
    }

    void SetUp() override {
        if (server().missing()) GTEST_SKIP() << server().why();
        ASSERT_TRUE(server().ok()) << server().why();
        receiver_ = std::make_unique<XReceiver>(server().display());
        ASSERT_TRUE(receiver_->ok());
        x_ = std::make_unique<platform::linux_os::X11Connection>(server().display());
        ASSERT_TRUE(x_->ok());
        desktop_ = std::make_unique<platform::linux_os::X11Desktop>(*x_, &loop_);
    }

    void TearDown() override {
        desktop_.reset();
        x_.reset();
        receiver_.reset();
    }

    const char* display() const { return server().display(); }

    platform::linux_os::PollLoop loop_;
    std::unique_ptr<XReceiver> receiver_;
    std::unique_ptr<platform::linux_os::X11Connection> x_;
    std::unique_ptr<platform::linux_os::X11Desktop> desktop_;
};

}  // namespace padlark::testing
