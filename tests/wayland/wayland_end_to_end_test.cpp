// The whole path on a Wayland desktop: recorded remote events on the device nodes, the engine,
// the wlroots backend, and what a Wayland window receives; per-app rules follow the window in
// front.
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/engine_readout.h"
#include "engine/padlark_engine.h"
#include "platform/linux/remote_source.h"
#include "platform/linux/poll_loop.h"
#include "platform/wayland/wayland_client.h"
#include "platform/wayland/wlr_desktop.h"
#include "platform/wayland/wlr_workspace.h"
#include "tests/platform_linux/fake_devices.h"
#include "tests/wayland/sway_session.h"

namespace padlark::testing {
namespace {

// The node id under which the fake touch device is registered and through whose pipe the taps are
// sent.
constexpr std::uint64_t kTouchNode = 1;

class WaylandEndToEndTest : public ::testing::Test {
protected:
    // One Sway serves every test in the fixture; it starts on first use and stops at program exit.
    static SwaySession& sway() {
        static SwaySession instance(1280, 720);
        return instance;
    }

    void SetUp() override {
        // A missing Sway skips the test, but a Sway that is installed and fails to start is a
        // failure.
        if (sway().missing()) GTEST_SKIP() << sway().why();
        ASSERT_TRUE(sway().ok()) << sway().why();
        // The fake device has to be in the directory before RemoteSource is built over it. loop_
        // then serves as clock, queue and the Wayland client's watcher for everything installed
        // below.
        dir_.put(input_node(kTouchNode, 76, 788, true, false));
        remotes_ = std::make_unique<platform::linux_os::RemoteSource>(dir_, access_, hidraw_, loop_);
        client_ = std::make_unique<platform::wayland::WaylandClient>(sway().display());
        ASSERT_TRUE(client_->ok());
        client_->watch(loop_);
        desktop_ = std::make_unique<platform::wayland::WlrDesktop>(*client_);
        workspace_ = std::make_unique<platform::wayland::WlrWorkspace>(*client_);
        platform::Platform p;
        p.clock = &loop_;
        p.queue = &loop_;
        p.desktop = desktop_.get();
        p.workspace = workspace_.get();
        p.touch = remotes_.get();
        p.buttons = remotes_.get();
        platform::install(p);
    }
    // Installing an empty Platform first leaves the engine with no pointers to the objects
    // destroyed next. The workspace and desktop go before the client they were built on.
    void TearDown() override {
        engine::readout::reset_for_tests();
        platform::install(platform::Platform{});
        workspace_.reset();
        desktop_.reset();
        client_.reset();
        remotes_.reset();
        if (!config_.empty()) std::remove(config_.c_str());
    }

    // The engine is started by file path, so the config goes to a temporary file that TearDown
    // deletes. The check afterwards confirms the engine opened the touch node.
    void start(const std::string& text) {
        char path[] = "/tmp/padlark-wl-e2e-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        config_ = path;
        std::fflush(stdout);
        ASSERT_EQ(padlark_engine_start(path), 0);
        ASSERT_TRUE(access_.is_open(kTouchNode)) << "the engine attached the surface";
    }

    // The 40 ms run between down and up lets the engine process the touch before the lift arrives.
    void tap_up() {
        // Down near the top edge of the pad (device y grows downward), lifted 40 ms later.
        access_.send(kTouchNode, events("slot 0; id 1; x 500; y 100; major 80; syn"));
        loop_.run_for(40);
        access_.send(kTouchNode, events("id -1; syn"));
    }

    // Only lines after from are searched, so the same line from an earlier tap cannot satisfy the
    // check. The pump runs loop_ for 5 ms between polls, which drives the engine and the Wayland
    // client while the test waits.
    bool received(const CaptureWindow& w, const std::string& line, std::size_t from) {
        return w.wait_for(
            [&](const auto& all) {
                for (std::size_t i = from; i < all.size(); ++i)
                    if (all[i] == line) return true;
                return false;
            },
            5000, [this] { loop_.run_once(5); });
    }

    platform::linux_os::PollLoop loop_;
    FakeDirectory dir_;
    PipeAccess access_;
    PipeHidraw hidraw_;
    std::unique_ptr<platform::linux_os::RemoteSource> remotes_;
    std::unique_ptr<platform::wayland::WaylandClient> client_;
    std::unique_ptr<platform::wayland::WlrDesktop> desktop_;
    std::unique_ptr<platform::wayland::WlrWorkspace> workspace_;
    std::string config_;
};

TEST_F(WaylandEndToEndTest, ATapReachesTheWindowAndRulesFollowTheWindowInFront) {
    CaptureWindow player(sway(), "org.example.Player");
    ASSERT_TRUE(player.wait_for_line("focus in"));
    // The app section is written in lower case while the window's app id is not, and the player's
    // rule is still expected to apply.
    start("[788]\nup = key:up\n\n[788 app=org.example.player]\nup = key:cmd+shift+21\n");

    // from is recorded before each tap, so only lines caused by that tap count.
    std::size_t from = player.lines().size();
    tap_up();
    EXPECT_TRUE(received(player, "key down dollar mods=ctrl+shift", from)) << "the player's rule applies";

    // Opening a second window moves focus to it, which is what changes the rule that applies.
    // Waiting for its "focus in" keeps the next tap from reaching the player.
    CaptureWindow editor(sway(), "org.example.Editor");
    ASSERT_TRUE(editor.wait_for_line("focus in"));
    from = editor.lines().size();
    tap_up();
    EXPECT_TRUE(received(editor, "key down Up mods=-", from)) << "no rule for the editor: the profile's action";
}

}  // namespace
}  // namespace padlark::testing
