// The remote source's hidraw nodes over socket pairs: enable reports at attach and after a
// reconnect, reports read through the loop's fd watch, a remote that goes away mid-touch and
// mid-press, and the choice between a remote's evdev and hidraw nodes (evdev wins where it has
// the surface or the keys).
#include "platform/linux/remote_source.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "platform/linux/poll_loop.h"
#include "tests/platform_linux/fake_devices.h"

namespace padlark::testing {
namespace {

using platform::DeviceHandle;
using platform::TouchDeviceInfo;
using platform::linux_os::PollLoop;
using platform::linux_os::RemoteSource;

// Unlike the evdev file, lines start with the contact count and omit the handle, so a lift reads
// "0".
struct Frames final : platform::ContactListener {
    void on_contacts(DeviceHandle, const platform::Contact* contacts, int count) override {
        lines.push_back(std::to_string(count) + contacts_text(contacts, count));
    }
    std::vector<std::string> lines;
};

using Buttons = ButtonLog;

// Raw reports fed to the hidraw node. The expectations below read kFingerMiddle as one contact at
// 0.50,0.50 and kLift as no contact.
const std::vector<std::uint8_t> kFingerMiddle = {0x01, 1, 0x00, 0x32, 0, 0, 9, 0x4B, 0x05, 0xF1, 0, 0, 30, 0};
const std::vector<std::uint8_t> kLift = {0x01, 0, 0x00, 0x32, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};

class RemoteSourceHidrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.put(hidraw_node(3, 76, 614));
        dir_.put(hidraw_node(4, 76, 0x267));  // the vendor's keyboard: no row in the table
        // The constructor takes the directory, the evdev access, the hidraw access and the loop.
        // In this file access_ is the hidraw fake and evdev_ is the input-node fake.
        remotes_ = std::make_unique<RemoteSource>(dir_, evdev_, access_, loop_);
    }
    bool run_until(const std::function<bool()>& pred) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            loop_.run_once(10);
        }
        return true;
    }
    std::vector<TouchDeviceInfo> touch_list() {
        TouchDeviceInfo out[8];
        return {out, out + remotes_->list(out, 8)};
    }

    FakeDirectory dir_;
    PipeAccess evdev_;
    PipeHidraw access_;
    PollLoop loop_;
    std::unique_ptr<RemoteSource> remotes_;
    Frames frames_;
    Buttons buttons_;
};

TEST_F(RemoteSourceHidrawTest, ARemoteInTheTableIsOpenedAndEnabledAtOnce) {
    // Node 3's feature line is written during construction, before any list or start. Node 4 is
    // never opened.
    EXPECT_EQ(access_.features, (std::vector<std::string>{"3: AF AF"}));
    EXPECT_FALSE(access_.is_open(4));
    const auto list = touch_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].product_id, 614);
    EXPECT_EQ(list[0].handle, remotes_->handle_of(3));
}

TEST_F(RemoteSourceHidrawTest, ReportsBecomeFramesAndNothingIsInventedWhileTheRemoteIsSilent) {
    const DeviceHandle h = remotes_->handle_of(3);
    ASSERT_TRUE(remotes_->start(h, &frames_));
    ASSERT_TRUE(access_.send(3, kFingerMiddle));
    ASSERT_TRUE(run_until([&] { return frames_.lines.size() == 1; }));
    EXPECT_EQ(frames_.lines[0], "1 0.50,0.50");
    // A silent remote stays silent: the engine's watchdog, not the source, decides when its
    // finger is gone.
    for (int i = 0; i < 15; ++i) loop_.run_once(10);
    // Fifteen turns of up to 10 ms give the source about 150 ms in which it could have produced a
    // frame.
    EXPECT_EQ(frames_.lines.size(), 1u) << "no frame without a report";
    ASSERT_TRUE(access_.send(3, kFingerMiddle));
    ASSERT_TRUE(access_.send(3, {0x01, 0x02}));  // too short: ignored, counted
    ASSERT_TRUE(access_.send(3, kLift));
    ASSERT_TRUE(run_until([&] { return frames_.lines.back() == "0"; }));
    EXPECT_EQ(frames_.lines, (std::vector<std::string>{"1 0.50,0.50", "1 0.50,0.50", "0"}));
    // short_ counts the two-byte report, which produced no frame.
    EXPECT_EQ(remotes_->counts(h)->short_, 1);
}

// The engine queues frames; a button in the same report must not overtake its frame, and the
// bits of each report arrive as they were, however many reports one wake-up reads.
TEST_F(RemoteSourceHidrawTest, AButtonInATouchReportReachesAQueuingListenerAfterItsFrame) {
    std::vector<std::string> log;
    struct QueuedFrames final : platform::ContactListener {
        void on_contacts(DeviceHandle, const platform::Contact*, int count) override {
            pending.push_back("frame " + std::to_string(count));
            // Each frame is only queued here and logged on a later turn. A button delivered at
            // once would therefore land in log ahead of its frame.
            loop->post(platform::Task{[](void* self, std::uint64_t) {
                                          auto* q = static_cast<QueuedFrames*>(self);
                                          q->log->push_back(q->pending.front());
                                          q->pending.erase(q->pending.begin());
                                      },
                                      this, 0});
        }
        PollLoop* loop = nullptr;
        std::vector<std::string>* log = nullptr;
        std::vector<std::string> pending;
    } frames;
    frames.loop = &loop_;
    frames.log = &log;
    struct Logged final : platform::ButtonListener {
        void on_button_device_added(DeviceHandle, std::int32_t) override {}
        void on_button_device_removed(DeviceHandle, std::int32_t) override {}
        void on_button(DeviceHandle, std::int32_t, platform::RemoteButton button, bool down) override {
            log->push_back(std::string(platform::button_name(button)) + (down ? "=1" : "=0"));
        }
        std::vector<std::string>* log = nullptr;
    } buttons;
    buttons.log = &log;
    const std::int32_t pids[] = {614};
    remotes_->open(pids, 1, &buttons);
    ASSERT_TRUE(remotes_->start(remotes_->handle_of(3), &frames));

    std::vector<std::uint8_t> touch_and_click = kFingerMiddle;
    // This copy differs from kFingerMiddle only in byte 2, and the expectation below reads it as
    // the frame plus a click press.
    touch_and_click[2] = 0x80;
    std::vector<std::uint8_t> lift_and_release = kLift;
    ASSERT_TRUE(access_.send(3, touch_and_click));  // both are read in one wake-up
    ASSERT_TRUE(access_.send(3, lift_and_release));
    ASSERT_TRUE(access_.send(3, {0x01, 0x00, 0x08}));  // Play/Pause, behind them
    // Five entries: a frame and a button for each of the two touch reports, then the lone button
    // report.
    ASSERT_TRUE(run_until([&] { return log.size() == 5; }));
    EXPECT_EQ(log, (std::vector<std::string>{"frame 1", "click=1", "frame 0", "click=0", "playpause=1"}));
}

TEST_F(RemoteSourceHidrawTest, GoingAwayLiftsAndReleasesAndComingBackEnablesAgain) {
    int hooks = 0;
    remotes_->set_change_hook(platform::Task{[](void* n, std::uint64_t) { ++*static_cast<int*>(n); }, &hooks, 0});
    const std::int32_t pids[] = {614};
    remotes_->open(pids, 1, &buttons_);
    const DeviceHandle h = remotes_->handle_of(3);
    ASSERT_TRUE(remotes_->start(h, &frames_));
    std::vector<std::uint8_t> touch_and_click = kFingerMiddle;
    touch_and_click[2] = 0x80;
    ASSERT_TRUE(access_.send(3, touch_and_click));
    ASSERT_TRUE(run_until([&] { return buttons_.lines.size() == 2; }));
    EXPECT_EQ(buttons_.lines, (std::vector<std::string>{"added 614", "614 click=1"}));

    // hang_up ends the stream with no directory change. The source must lift the finger, release
    // click, remove the device and call the hook on its own.
    access_.hang_up(3);
    ASSERT_TRUE(run_until([&] { return hooks == 1; }));
    EXPECT_EQ(frames_.lines.back(), "0");
    EXPECT_EQ(buttons_.lines, (std::vector<std::string>{"added 614", "614 click=1", "614 click=0", "removed 614"}));
    EXPECT_FALSE(access_.is_open(3));

    dir_.vanish(3);
    dir_.put(hidraw_node(5, 76, 614));
    // refresh is called directly, so the hook count, the feature line for node 5 and the added
    // line are all in place when it returns.
    remotes_->refresh();
    EXPECT_EQ(hooks, 2);
    EXPECT_EQ(access_.features, (std::vector<std::string>{"3: AF AF", "5: AF AF"}));
    EXPECT_EQ(buttons_.lines.back(), "added 614");
    EXPECT_NE(remotes_->handle_of(5), h) << "a remote that comes back is a new device";
}

TEST_F(RemoteSourceHidrawTest, ANodeThatCannotBeOpenedIsNotOfferedAndTriedAgain) {
    dir_.put(hidraw_node(6, 76, 788));
    // While refused, node 6 is left out of the list. Clearing refuse lets the next list open it
    // and write its features.
    access_.refuse[6] = EACCES;
    EXPECT_EQ(touch_list().size(), 1u);
    access_.refuse.clear();
    const auto list = touch_list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].product_id, 788);
    EXPECT_EQ(access_.features.back(), "6: F0 00");
}

// A remote whose kernel driver also gives an evdev multitouch node and a key node: those are
// used, and the hidraw node's surface and buttons step back while they are there.
TEST_F(RemoteSourceHidrawTest, EvdevWinsWhereItHasTheSurfaceOrTheKeys) {
    constexpr std::uint64_t kEvdevTouch = 40, kEvdevKeys = 41;
    TouchDeviceInfo out[4];
    // Only the hidraw surface exists at first.
    ASSERT_EQ(remotes_->list(out, 4), 1);
    EXPECT_EQ(out[0].handle, remotes_->handle_of(3));
    // put sends no notice. The next list sees the evdev surface and offers it in place of the
    // hidraw one, still as a single entry.
    dir_.put(input_node(kEvdevTouch, 76, 614, true, false));
    ASSERT_EQ(remotes_->list(out, 4), 1);
    EXPECT_EQ(out[0].handle, remotes_->handle_of(kEvdevTouch)) << "the evdev surface is used";

    const std::int32_t pids[] = {614};
    remotes_->open(pids, 1, &buttons_);
    const std::vector<std::uint8_t> play = {0x01, 0, 0x08};
    const std::vector<std::uint8_t> none = {0x01, 0, 0x00};
    dir_.put(input_node(kEvdevKeys, 76, 614, false, true));
    // The key node is grabbed and reported as a second "added 614".
    remotes_->refresh();
    EXPECT_TRUE(evdev_.grabbed(kEvdevKeys));
    ASSERT_TRUE(access_.send(3, play));
    ASSERT_TRUE(access_.send(3, none));
    const DeviceHandle h = remotes_->handle_of(3);
    // counts(h)->buttons reaches 2, so the hidraw node read both reports, yet neither reached the
    // listener.
    ASSERT_TRUE(run_until([&] { return remotes_->counts(h)->buttons == 2; }));
    EXPECT_EQ(buttons_.lines, (std::vector<std::string>{"added 614", "added 614"}))
        << "the hidraw node's presses are left to the key node";

    dir_.vanish(kEvdevKeys);
    // With the key node gone, refresh reports its removal and the hidraw node carries the buttons
    // again.
    remotes_->refresh();
    ASSERT_TRUE(access_.send(3, play));
    ASSERT_TRUE(run_until([&] { return buttons_.lines.size() == 4; }));
    EXPECT_EQ(buttons_.lines[2], "removed 614");
    EXPECT_EQ(buttons_.lines[3], "614 playpause=1") << "without the key node, hidraw carries the buttons";
    // close sends the release for playpause, which is still down, before giving the node up.
    remotes_->close();
    EXPECT_EQ(buttons_.lines.back(), "614 playpause=0") << "closing releases what is down";
}

}  // namespace
}  // namespace padlark::testing
