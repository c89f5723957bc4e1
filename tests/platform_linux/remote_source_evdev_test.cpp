// The remote source's evdev nodes end to end: discovery, hot-plug, grabbing, reading through the main
// queue's fd watch, and a remote that goes away mid-touch or mid-press.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/remote_source.h"
#include "platform/linux/poll_loop.h"
#include "tests/platform_linux/fake_devices.h"

namespace padlark::testing {
namespace {

using platform::DeviceHandle;
using platform::TouchDeviceInfo;
using platform::linux_os::PollLoop;
using platform::linux_os::RemoteSource;

constexpr std::int32_t kRemoteVendor = 76;
// Node ids in the fake directory; kBoth is plugged only by the test that needs a node with both a
// surface and keys.
constexpr std::uint64_t kTouch = 1, kButtons = 2, kOtherVendor = 3, kKeyboard = 4, kBoth = 5;

// Logs each frame as the device handle, a colon and the contacts as text. A frame with no contacts
// leaves just "handle:", which is how lifts appear in the expectations.
struct Frames final : platform::ContactListener {
    void on_contacts(DeviceHandle device, const platform::Contact* contacts, int count) override {
        lines.push_back(std::to_string(device) + ":" + contacts_text(contacts, count));
    }
    std::vector<std::string> lines;
};

using Buttons = ButtonLog;

class RemoteSourceEvdevTest : public ::testing::Test {
protected:
    // kTouch has only the first flag set and kButtons only the second, while kOtherVendor has both
    // under another vendor. The source is built last, on these fakes and the loop, so all four
    // nodes exist before it is constructed.
    void SetUp() override {
        dir_.put(input_node(kTouch, kRemoteVendor, 788, true, false));
        dir_.put(input_node(kButtons, kRemoteVendor, 788, false, true));
        dir_.put(input_node(kOtherVendor, 1133, 788, true, true));
        dir_.put(input_node(kKeyboard, kRemoteVendor, 0x267, false, true));  // another product of the vendor (a keyboard)
        remotes_ = std::make_unique<RemoteSource>(dir_, access_, hidraw_, loop_);
    }

    // Copies at most 16 entries; list returns how many it filled.
    std::vector<TouchDeviceInfo> touch_list() {
        TouchDeviceInfo out[16];
        const int n = remotes_->list(out, 16);
        return {out, out + n};
    }

    // Runs the loop until pred holds (at most a second).
    bool run_until(const std::function<bool()>& pred, int timeout_ms = 1000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        // Each turn waits at most 10 ms. A predicate that never holds therefore ends with false
        // after about timeout_ms, and the caller's ASSERT fails instead of hanging.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            loop_.run_once(10);
        }
        return true;
    }

    FakeDirectory dir_;
    PipeAccess access_;
    PipeHidraw hidraw_;
    PollLoop loop_;
    // remotes_ is declared after the fakes and the loop it holds references to, so it is destroyed
    // before them.
    std::unique_ptr<RemoteSource> remotes_;
    Frames frames_;
    Buttons buttons_;
};

TEST_F(RemoteSourceEvdevTest, ListsTheMultitouchNodesOfTheVendorOnly) {
    const auto list = touch_list();
    // Only kTouch qualifies: kButtons and kKeyboard have no surface, and kOtherVendor belongs to
    // another vendor.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].product_id, 788);
    EXPECT_EQ(list[0].handle, remotes_->handle_of(kTouch));
    EXPECT_NE(list[0].id, 0u);
    EXPECT_EQ(access_.opens, 0) << "nothing is opened until it is started";
}

TEST_F(RemoteSourceEvdevTest, AStartedSurfaceIsReadThroughTheLoopAndGrabbed) {
    const DeviceHandle h = remotes_->handle_of(kTouch);
    ASSERT_TRUE(remotes_->start(h, &frames_));
    EXPECT_TRUE(access_.grabbed(kTouch)) << "kept from the desktop's own touchpad driver";
    // The expected text shows x 250 as 0.25 but y 250 as 0.75, so y comes out turned over. The id
    // -1 event ends the contact and gives a second, empty frame.
    access_.send(kTouch, events("slot 0; id 1; x 250; y 250; major 80; syn; id -1; syn"));
    ASSERT_TRUE(run_until([&] { return frames_.lines.size() == 2; }));
    const std::string id = std::to_string(h);
    EXPECT_EQ(frames_.lines, (std::vector<std::string>{id + ": 0.25,0.75", id + ":"}));

    // Stopping closes the node itself, not just the listener's link to it.
    remotes_->stop(h);
    EXPECT_FALSE(access_.is_open(kTouch));
    EXPECT_FALSE(remotes_->start(9999, &frames_)) << "unknown handle";
    EXPECT_FALSE(remotes_->start(remotes_->handle_of(kButtons), &frames_)) << "not a touch surface";
}

TEST_F(RemoteSourceEvdevTest, HotPlugIsSeenAtOnceAndARemoteThatComesBackIsANewDevice) {
    int hooks = 0;
    // The hook only counts calls; each plug, unplug and replug below is expected to call it once.
    remotes_->set_change_hook(platform::Task{[](void* n, std::uint64_t) { ++*static_cast<int*>(n); }, &hooks, 0});
    const NodeInfo second = input_node(6, kRemoteVendor, 614, true, false);
    dir_.plug(second);
    // run_until only turns the loop and nothing calls process_changes, so the plug notice must
    // reach the source through the loop.
    ASSERT_TRUE(run_until([&] { return hooks == 1; }));
    const DeviceHandle h = remotes_->handle_of(6);
    EXPECT_NE(h, 0u);

    // Away mid-touch: the finger lifts, then the device is gone.
    ASSERT_TRUE(remotes_->start(h, &frames_));
    access_.send(6, events("slot 0; id 3; x 500; y 500; major 80; syn"));
    ASSERT_TRUE(run_until([&] { return frames_.lines.size() == 1; }));
    // Unplugging with a finger down: the source first sends an empty frame for the lift, then
    // closes the node and forgets its handle.
    dir_.unplug(6);
    ASSERT_TRUE(run_until([&] { return hooks == 2; }));
    EXPECT_EQ(frames_.lines.back(), std::to_string(h) + ":");
    EXPECT_FALSE(access_.is_open(6));
    EXPECT_EQ(remotes_->handle_of(6), 0u);
    // Only kTouch is left in the list.
    EXPECT_EQ(touch_list().size(), 1u);

    dir_.plug(second);
    ASSERT_TRUE(run_until([&] { return hooks == 3; }));
    EXPECT_NE(remotes_->handle_of(6), 0u);
    // The same node id comes back under a handle of its own.
    EXPECT_NE(remotes_->handle_of(6), h);
    EXPECT_FALSE(remotes_->start(h, &frames_)) << "the old handle is dead";
}

TEST_F(RemoteSourceEvdevTest, AnArrivalAlreadyFoundByListingChangesNothing) {
    // The node was enumerated at start while udev's notice of it was still on its way.
    const DeviceHandle h = remotes_->handle_of(kTouch);
    ASSERT_TRUE(remotes_->start(h, &frames_));
    // unplug and plug only queue notices; nothing changes until process_changes handles them in
    // order.
    dir_.unplug(kTouch);
    dir_.plug(input_node(kTouch, kRemoteVendor, 788, true, false));
    remotes_->process_changes();  // removal, then a fresh arrival: a new device
    const DeviceHandle fresh = remotes_->handle_of(kTouch);
    EXPECT_NE(fresh, h);
    // vanish removes the node without sending a notice, so the source never hears that the started
    // device left.
    dir_.vanish(kTouch);
    dir_.plug(input_node(kTouch, kRemoteVendor, 788, true, false));
    remotes_->process_changes();  // only an arrival of what is known: kept as it is
    EXPECT_EQ(remotes_->handle_of(kTouch), fresh);
}

TEST_F(RemoteSourceEvdevTest, AFingerAlreadyOnTheSurfaceIsSeenFromTheStart) {
    SlotSnapshot s;
    s.count = 4;
    for (int i = 0; i < 4; ++i) s.tracking_id[i] = -1;
    s.tracking_id[0] = 2, s.x[0] = 200, s.y[0] = 800;
    // The source reads this snapshot at start: slot 0 holds tracking id 2 at 200,800, and the
    // other three slots are empty.
    access_.slots[kTouch] = s;
    const DeviceHandle h = remotes_->handle_of(kTouch);
    ASSERT_TRUE(remotes_->start(h, &frames_));
    access_.send(kTouch, events("slot 0; x 210; syn"));  // only what changed, as evdev sends it
    ASSERT_TRUE(run_until([&] { return !frames_.lines.empty(); }));
    // x comes from the event (210 gives 0.21) and y from the snapshot (800 gives 0.20), so the
    // finger is known before any of its own events arrive.
    EXPECT_EQ(frames_.lines[0], std::to_string(h) + ": 0.21,0.20");
}

TEST_F(RemoteSourceEvdevTest, ListingFindsWhatTheMonitorMissed) {
    // Neither change sends a notice. Listing rescans the directory, drops kTouch and finds node 7.
    dir_.vanish(kTouch);
    dir_.put(input_node(7, kRemoteVendor, 788, true, false));
    const auto list = touch_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].handle, remotes_->handle_of(7));
}

TEST_F(RemoteSourceEvdevTest, ButtonsOfConfiguredRemotesAreTakenAndReported) {
    const std::int32_t pids[] = {788, 621};
    // 621 has no node here, and open still returns 0.
    EXPECT_EQ(remotes_->open(pids, 2, &buttons_), 0);
    EXPECT_TRUE(access_.grabbed(kButtons));
    EXPECT_FALSE(access_.is_open(kKeyboard)) << "another product of the vendor is left alone";
    EXPECT_FALSE(access_.is_open(kOtherVendor));
    // Each key event follows its scan code and each pair ends with syn: a press, then a release of
    // the same key, expected as playpause.
    access_.send(kButtons, events("scan 0xc00cd; key 164 1; syn; scan 0xc00cd; key 164 0; syn"));
    ASSERT_TRUE(run_until([&] { return buttons_.lines.size() == 3; }));
    // "added" comes first, when the node is opened, before any press.
    EXPECT_EQ(buttons_.lines, (std::vector<std::string>{"added 788", "788 playpause=1", "788 playpause=0"}));

    // close returns 0, gives up the grab and closes the node.
    EXPECT_EQ(remotes_->close(), 0);
    EXPECT_FALSE(access_.is_open(kButtons)) << "given back to the system";
}

TEST_F(RemoteSourceEvdevTest, ButtonsGoingAwayMidPressAreReleasedFirst) {
    const std::int32_t pid = 788;
    remotes_->open(&pid, 1, &buttons_);
    access_.send(kButtons, events("scan 0xc0004; key 240 1; syn"));
    ASSERT_TRUE(run_until([&] { return buttons_.lines.size() == 2; }));
    dir_.unplug(kButtons);
    // Unplugging while siri is down yields a release before the removal, so the listener is never
    // left with a key held.
    ASSERT_TRUE(run_until([&] { return buttons_.lines.size() == 4; }));
    EXPECT_EQ(buttons_.lines[2], "788 siri=0");
    EXPECT_EQ(buttons_.lines[3], "removed 788");
}

TEST_F(RemoteSourceEvdevTest, ADeviceThatStopsReadingIsRemovedEvenWithoutANotice) {
    const std::int32_t pid = 788;
    remotes_->open(&pid, 1, &buttons_);
    access_.send(kButtons, events("scan 0xc00e9; key 115 1; syn"));
    // hang_up ends the node's stream without any directory change. The failed read alone must
    // cause the release and the removal.
    access_.hang_up(kButtons);
    ASSERT_TRUE(run_until([&] { return buttons_.lines.size() == 4; }));
    EXPECT_EQ(buttons_.lines, (std::vector<std::string>{"added 788", "788 volup=1", "788 volup=0", "removed 788"}));
    EXPECT_FALSE(access_.is_open(kButtons));
}

TEST_F(RemoteSourceEvdevTest, ButtonsArrivingWhileOpenAreTakenAtOnce) {
    const std::int32_t pid = 614;
    EXPECT_EQ(remotes_->open(&pid, 1, &buttons_), 0);
    EXPECT_TRUE(buttons_.lines.empty());
    // A button node plugged while buttons are open is taken during the loop's turns, grabbed and
    // reported as added.
    dir_.plug(input_node(8, kRemoteVendor, 614, false, true));
    ASSERT_TRUE(run_until([&] { return buttons_.lines.size() == 1; }));
    EXPECT_EQ(buttons_.lines[0], "added 614");
    EXPECT_TRUE(access_.grabbed(8));
}

TEST_F(RemoteSourceEvdevTest, AButtonNodeHeldByAnotherProgramIsReported) {
    // The fake fails the grab with EBUSY. open passes that error back, prints a message to stderr,
    // reports no device and leaves the node closed.
    access_.grab_error[kButtons] = EBUSY;
    const std::int32_t pid = 788;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(remotes_->open(&pid, 1, &buttons_), EBUSY);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("couldn't take the buttons of remote 788"), std::string::npos) << err;
    EXPECT_TRUE(buttons_.lines.empty());
    EXPECT_FALSE(access_.is_open(kButtons));
}

TEST_F(RemoteSourceEvdevTest, ANodeWithTouchAndButtonsIsGrabbedForItsButtonsOnly) {
    // plug followed by process_changes brings kBoth in at once, without turning the loop.
    dir_.plug(input_node(kBoth, kRemoteVendor, 789, true, true));
    remotes_->process_changes();
    const DeviceHandle h = remotes_->handle_of(kBoth);
    ASSERT_TRUE(remotes_->start(h, &frames_));
    // Started only as a surface, the node is read but not grabbed; the grab goes with the buttons.
    EXPECT_FALSE(access_.grabbed(kBoth)) << "a disabled engine gives the buttons back";
    const std::int32_t pid = 789;
    remotes_->open(&pid, 1, &buttons_);
    EXPECT_TRUE(access_.grabbed(kBoth));
    // One stream carries a touch frame and a key press, and each listener gets its own part.
    access_.send(kBoth, events("slot 0; id 1; x 100; y 100; syn; scan 0xc0041; key 353 1; syn"));
    ASSERT_TRUE(run_until([&] { return frames_.lines.size() >= 1 && buttons_.lines.size() == 2; }));
    // close gives up the grab but keeps the node open while its surface is started.
    remotes_->close();
    EXPECT_FALSE(access_.grabbed(kBoth));
    EXPECT_TRUE(access_.is_open(kBoth)) << "still read for its surface";
}

TEST_F(RemoteSourceEvdevTest, LostEventsAreMadeGoodFromTheDeviceState) {
    SlotSnapshot s;
    s.count = 4;
    for (int i = 0; i < 4; ++i) s.tracking_id[i] = -1;
    s.tracking_id[0] = 5, s.x[0] = 400, s.y[0] = 400;
    access_.slots[kTouch] = s;
    const DeviceHandle h = remotes_->handle_of(kTouch);
    ASSERT_TRUE(remotes_->start(h, &frames_));
    // The x 2 that follows dropped is discarded up to the next syn, as evdev requires after a
    // drop. The state is then read again from the snapshot, so the second frame is 400,400, which
    // gives 0.40,0.60.
    access_.send(kTouch, events("slot 0; id 1; x 100; y 100; syn; dropped; x 2; syn"));
    ASSERT_TRUE(run_until([&] { return frames_.lines.size() >= 2; }));
    EXPECT_EQ(frames_.lines[1], std::to_string(h) + ": 0.40,0.60");
}

// Silence is the engine's to judge (its watchdog lifts a quiet touch): the source delivers a
// frame for each packet the device sends and invents none. A surface that stamps every packet
// keeps a resting finger down with packets that change nothing else.
TEST_F(RemoteSourceEvdevTest, FramesComeOnlyFromTheDevicesOwnPackets) {
    const DeviceHandle h = remotes_->handle_of(kTouch);
    ASSERT_TRUE(remotes_->start(h, &frames_));
    const std::string resting = std::to_string(h) + ": 0.30,0.70";

    access_.send(kTouch, events("slot 0; id 1; x 300; y 300; major 80; syn"));
    ASSERT_TRUE(run_until([&] { return frames_.lines.size() == 1; }));
    // 300 ms of silence with a finger down adds no frame.
    loop_.run_for(300);
    EXPECT_EQ(frames_.lines, (std::vector<std::string>{resting})) << "a silent surface gets no frames of ours";

    // Three packets carrying only a timestamp give one frame each, and all repeat the resting
    // contact.
    access_.send(kTouch, events("timestamp 8000; syn; timestamp 16000; syn; timestamp 24000; syn"));
    ASSERT_TRUE(run_until([&] { return frames_.lines.size() == 4; }));
    for (const std::string& line : frames_.lines) EXPECT_EQ(line, resting);

    access_.send(kTouch, events("id -1; syn"));
    ASSERT_TRUE(run_until([&] { return frames_.lines.back() == std::to_string(h) + ":"; }));
    // Five frames in all: the first touch, three from timestamps and the lift.
    EXPECT_EQ(frames_.lines.size(), 5u);
}

}  // namespace
}  // namespace padlark::testing
