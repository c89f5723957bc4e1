// The whole path on real parts: recorded remote events on the device nodes, the engine, the X11
// backend, and what a window receives.
#include "tests/platform_linux/x11_fixture.h"

#include <chrono>
#include <cstdio>
#include <string>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include "engine/engine_readout.h"
#include "engine/padlark_engine.h"
#include "platform/linux/remote_source.h"
#include "platform/linux/x11_workspace.h"
#include "tests/platform_linux/fake_devices.h"

namespace padlark::testing {
namespace {

// Device numbers of the two fake nodes. Both are vendor 76 and product 788: the first multitouch
// without keys, the second keys only.
constexpr std::uint64_t kTouchNode = 1, kButtonNode = 2;

class EndToEndTest : public X11Test {
protected:
    // Builds the remote source over the fake directory, pipe access and pipe hidraw, and installs
    // a platform that uses the fixture's loop as both clock and queue. It stops early when the
    // base fixture skipped or failed.
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dir_.put(input_node(kTouchNode, 76, 788, true, false));
        dir_.put(input_node(kButtonNode, 76, 788, false, true));
        remotes_ = std::make_unique<platform::linux_os::RemoteSource>(dir_, access_, hidraw_, loop_);
        workspace_ = std::make_unique<platform::linux_os::X11Workspace>(*x_);
        platform::Platform p;
        p.clock = &loop_;
        p.queue = &loop_;
        p.desktop = desktop_.get();
        p.workspace = workspace_.get();
        p.touch = remotes_.get();
        p.buttons = remotes_.get();
        platform::install(p);
    }
    // The empty platform is installed before the source and workspace are destroyed, so the
    // installed platform never points at freed objects; the temporary config file is removed last.
    void TearDown() override {
        engine::readout::reset_for_tests();
        platform::install(platform::Platform{});
        remotes_.reset();
        workspace_.reset();
        if (!config_.empty()) std::remove(config_.c_str());
        X11Test::TearDown();
    }

    // Writes the config text to a new temporary file, keeps its path for TearDown to delete, and
    // requires the engine to start from it with status 0.
    void start(const std::string& text) {
        char path[] = "/tmp/padlark-e2e-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        config_ = path;
        std::fflush(stdout);
        ASSERT_EQ(padlark_engine_start(path), 0);
    }

    // Runs the main loop while the window reads its events, until pred holds.
    bool run_until(const std::function<bool(const std::vector<Received>&)>& pred, int timeout_ms = 3000) {
        // Alternates 5 ms of the main loop with up to 5 ms of waiting for window events, until
        // pred holds or the time runs out.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            loop_.run_once(5);
            if (receiver_->wait_for(pred, 5)) return true;
        }
        return false;
    }

    FakeDirectory dir_;
    PipeAccess access_;
    PipeHidraw hidraw_;
    std::unique_ptr<platform::linux_os::RemoteSource> remotes_;
    std::unique_ptr<platform::linux_os::X11Workspace> workspace_;
    std::string config_;
};

// Matches on the typed keysym of a release.
bool key_released(const std::vector<Received>& ev, unsigned long keysym) {
    for (const Received& r : ev)
        if (r.type == KeyRelease && r.typed == keysym) return true;
    return false;
}

TEST_F(EndToEndTest, ATapInTheUpZoneTypesItsKey) {
    // A config whose section is product 788 binds the up zone to the up key.
    start("[788]\nup = key:up\n");
    // Starting the engine must have opened the touch node before events can be sent to it.
    ASSERT_TRUE(access_.is_open(kTouchNode)) << "the engine attached the surface";
    // Down near the top edge of the pad (device y grows downward), lifted 40 ms later.
    access_.send(kTouchNode, events("slot 0; id 1; x 500; y 100; major 80; syn"));
    // Advances 40 ms before the lift, so the touch comes up 40 ms after it went down.
    loop_.run_for(40);
    access_.send(kTouchNode, events("id -1; syn"));
    EXPECT_TRUE(run_until([](const auto& ev) { return key_released(ev, XK_Up); }));
}

TEST_F(EndToEndTest, AButtonRunsItsMediaKey) {
    start("[788]\nbutton_playpause = media:playpause\n");
    // The engine must have grabbed the button node before its events are sent.
    ASSERT_TRUE(access_.grabbed(kButtonNode));
    loop_.run_for(350);  // past the wake-up window after the buttons attach
    // One press and release of play/pause, which the engine is expected to turn into the AudioPlay
    // key.
    access_.send(kButtonNode, events("scan 0xc00cd; key 164 1; syn; scan 0xc00cd; key 164 0; syn"));
    EXPECT_TRUE(run_until([](const auto& ev) { return key_released(ev, XF86XK_AudioPlay); }));
}

}  // namespace
}  // namespace padlark::testing
