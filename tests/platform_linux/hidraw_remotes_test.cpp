// The hidraw remotes over pipes: enable reports at attach and after a reconnect, reports read
// through the loop's fd watch, a remote that goes away mid-touch and mid-press, and the join
// with the evdev side (evdev wins where it has the surface or the keys).
#include "platform/linux/hidraw_remotes.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "platform/linux/poll_loop.h"
#include "platform/linux/remote_inputs.h"
#include "tests/platform_linux/fake_devices.h"

namespace padlark::testing {
namespace {

using platform::DeviceHandle;
using platform::TouchDeviceInfo;
using platform::linux_os::HidrawAccess;
using platform::linux_os::HidrawRemotes;
using platform::linux_os::PollLoop;

// Opening a node gives one end of a packet socket pair; the test writes reports into the other
// end (one write, one report, as hidraw reads them).
class PipeHidraw final : public HidrawAccess {
public:
    // Closes both ends of every pair still open when the fake is destroyed.
    ~PipeHidraw() override {
        for (auto& [devnum, o] : open_) {
            ::close(o.first);
            ::close(o.second);
        }
    }
    // A devnum listed in refuse fails with that errno negated, the same convention as a socketpair
    // failure below. Otherwise the caller gets p[0] and the test keeps p[1] to write into.
    int open(const NodeInfo& node) override {
        if (refuse.count(node.devnum)) return -refuse[node.devnum];
        int p[2];
        // SEQPACKET keeps each write as one message, so every read returns exactly one report, as
        // hidraw does. Non-blocking makes a read on an empty socket return EAGAIN instead of
        // stalling the poll loop.
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, p) != 0) return -errno;
        open_[node.devnum] = {p[0], p[1]};
        return p[0];
    }
    // Records "DEVNUM: HEX ..." with two upper-case hex digits per byte, then returns
    // feature_status (0 unless a test sets it).
    int set_feature(int fd, const std::uint8_t* bytes, std::size_t length) override {
        char line[64];
        // An fd that belongs to no open node is logged under devnum 0.
        std::snprintf(line, sizeof line, "%llu:", static_cast<unsigned long long>(devnum_of(fd)));
        std::string text = line;
        for (std::size_t i = 0; i < length; ++i) {
            std::snprintf(line, sizeof line, " %02X", bytes[i]);
            text += line;
        }
        features.push_back(text);
        return feature_status;
    }
    void close(int fd) override {
        const std::uint64_t devnum = devnum_of(fd);
        auto it = open_.find(devnum);
        if (it == open_.end()) return;
        ::close(it->second.first);
        // After hang_up the write end is already closed and set to -1, so it is skipped here.
        if (it->second.second >= 0) ::close(it->second.second);
        open_.erase(it);
    }
    // True only when the node is open and the whole report went out in one write.
    bool send(std::uint64_t devnum, const std::vector<std::uint8_t>& report) {
        auto it = open_.find(devnum);
        return it != open_.end() &&
               ::write(it->second.second, report.data(), report.size()) == static_cast<ssize_t>(report.size());
    }
    // Closing only the write end makes the reader see end of stream, a read of 0 bytes. The node
    // stays open until the remote calls close, which is what is_open then reports.
    void hang_up(std::uint64_t devnum) {
        auto it = open_.find(devnum);
        if (it == open_.end()) return;
        ::close(it->second.second);
        it->second.second = -1;
    }
    bool is_open(std::uint64_t devnum) const { return open_.count(devnum) > 0; }

    std::map<std::uint64_t, int> refuse;
    int feature_status = 0;
    std::vector<std::string> features;

private:
    // Searches the open nodes linearly by read end and returns 0 when none matches.
    std::uint64_t devnum_of(int fd) const {
        for (const auto& [devnum, o] : open_)
            if (o.first == fd) return devnum;
        return 0;
    }
    std::map<std::uint64_t, std::pair<int, int>> open_;
};

// Logs each frame as its contact count followed by " x,y" per contact with two decimals, so a lift
// reads "0".
struct Frames final : platform::ContactListener {
    void on_contacts(DeviceHandle, const platform::Contact* contacts, int count) override {
        std::string line = std::to_string(count);
        for (int i = 0; i < count; ++i) {
            char buf[48];
            std::snprintf(buf, sizeof buf, " %.2f,%.2f", contacts[i].x, contacts[i].y);
            line += buf;
        }
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

// Logs "added PID", "removed PID" and "PID name=1" or "=0" for press and release, in delivery
// order.
struct Buttons final : platform::ButtonListener {
    void on_button_device_added(DeviceHandle, std::int32_t pid) override { lines.push_back("added " + std::to_string(pid)); }
    void on_button_device_removed(DeviceHandle, std::int32_t pid) override {
        lines.push_back("removed " + std::to_string(pid));
    }
    void on_button(DeviceHandle, std::int32_t pid, platform::RemoteButton button, bool down) override {
        lines.push_back(std::to_string(pid) + " " + std::string(platform::button_name(button)) + (down ? "=1" : "=0"));
    }
    std::vector<std::string> lines;
};

// One finger in the middle of the surface, expected as "1 0.50,0.50". kLift reports a finger count
// of 0.
const std::vector<std::uint8_t> kFingerMiddle = {0x01, 1, 0x00, 0x32, 0, 0, 9, 0x4B, 0x05, 0xF1, 0, 0, 30, 0};
const std::vector<std::uint8_t> kLift = {0x01, 0, 0x00, 0x32, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};

class HidrawRemotesTest : public ::testing::Test {
protected:
    // Node 3 has a row in the remote table, so it is opened; node 4 has none and must stay closed.
    // The 1000 passed to the constructor is the first handle given out, as the first test expects.
    void SetUp() override {
        dir_.put(hidraw_node(3, 76, 614));
        dir_.put(hidraw_node(4, 76, 0x267));  // the vendor's keyboard: no row in the table
        remotes_ = std::make_unique<HidrawRemotes>(dir_, access_, loop_, 1000);
    }
    // Runs the loop in 10 ms steps until pred holds. It gives up after one second, so a missing
    // event fails the assertion instead of hanging the test.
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
        // list returns how many entries it filled, and that count bounds the vector.
        return {out, out + remotes_->list(out, 8)};
    }

    FakeDirectory dir_;
    PipeHidraw access_;
    PollLoop loop_;
    std::unique_ptr<HidrawRemotes> remotes_;
    Frames frames_;
    Buttons buttons_;
};

TEST_F(HidrawRemotesTest, ARemoteInTheTableIsOpenedAndEnabledAtOnce) {
    // The enable report was sent during construction, before any call from the test.
    EXPECT_EQ(access_.features, (std::vector<std::string>{"3: AF AF"}));
    EXPECT_FALSE(access_.is_open(4));
    const auto list = touch_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].product_id, 614);
    EXPECT_EQ(list[0].handle, 1000u);
    EXPECT_TRUE(remotes_->owns(list[0].handle));
    // owns is false for a handle the source never gave out.
    EXPECT_FALSE(remotes_->owns(999));
}

TEST_F(HidrawRemotesTest, ReportsBecomeFramesAndNothingIsInventedWhileTheRemoteIsSilent) {
    const DeviceHandle h = remotes_->handle_of(3);
    ASSERT_TRUE(remotes_->start(h, &frames_));
    ASSERT_TRUE(access_.send(3, kFingerMiddle));
    ASSERT_TRUE(run_until([&] { return frames_.lines.size() == 1; }));
    EXPECT_EQ(frames_.lines[0], "1 0.50,0.50");
    // A silent remote stays silent: the engine's watchdog, not the source, decides when its
    // finger is gone.
    for (int i = 0; i < 15; ++i) loop_.run_once(10);
    // Fifteen 10 ms turns of silence add no frame: the source only reports what arrives.
    EXPECT_EQ(frames_.lines.size(), 1u) << "no frame without a report";
    ASSERT_TRUE(access_.send(3, kFingerMiddle));
    // The two-byte report is counted as short and makes no frame, so the log goes from the second
    // finger frame straight to the lift.
    ASSERT_TRUE(access_.send(3, {0x01, 0x02}));  // too short: ignored, counted
    ASSERT_TRUE(access_.send(3, kLift));
    ASSERT_TRUE(run_until([&] { return frames_.lines.back() == "0"; }));
    EXPECT_EQ(frames_.lines, (std::vector<std::string>{"1 0.50,0.50", "1 0.50,0.50", "0"}));
    EXPECT_EQ(remotes_->counts(h)->short_, 1);
}

// The engine queues frames; a button in the same report must not overtake its frame, and the
// bits of each report arrive as they were, however many reports one wake-up reads.
TEST_F(HidrawRemotesTest, AButtonInATouchReportReachesAQueuingListenerAfterItsFrame) {
    // on_contacts does not log at once. It queues the frame in pending and posts a loop task that
    // logs the oldest one, imitating an engine that queues frames. Button callbacks log
    // immediately.
    std::vector<std::string> log;
    struct QueuedFrames final : platform::ContactListener {
        void on_contacts(DeviceHandle, const platform::Contact*, int count) override {
            pending.push_back("frame " + std::to_string(count));
            // The task gets this as its context pointer; the integer argument is not used.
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
    // Buttons are opened for product 614 only, with the logging listener.
    remotes_->open(pids, 1, &buttons);
    ASSERT_TRUE(remotes_->start(remotes_->handle_of(3), &frames));

    std::vector<std::uint8_t> touch_and_click = kFingerMiddle;
    touch_and_click[2] = 0x80;
    std::vector<std::uint8_t> lift_and_release = kLift;
    // All three reports are written before the loop runs, so one wake-up may read them all.
    ASSERT_TRUE(access_.send(3, touch_and_click));  // both are read in one wake-up
    ASSERT_TRUE(access_.send(3, lift_and_release));
    ASSERT_TRUE(access_.send(3, {0x01, 0x00, 0x08}));  // Play/Pause, behind them
    ASSERT_TRUE(run_until([&] { return log.size() == 5; }));
    // Each press or release appears only after the task for its own report's frame, and the later
    // Play/Pause stays behind both.
    EXPECT_EQ(log, (std::vector<std::string>{"frame 1", "click=1", "frame 0", "click=0", "playpause=1"}));
}

TEST_F(HidrawRemotesTest, GoingAwayLiftsAndReleasesAndComingBackEnablesAgain) {
    int hooks = 0;
    // The hook only counts change notices; its context is the address of hooks.
    remotes_->set_change_hook(platform::Task{[](void* n, std::uint64_t) { ++*static_cast<int*>(n); }, &hooks, 0});
    const std::int32_t pids[] = {614};
    remotes_->open(pids, 1, &buttons_);
    const DeviceHandle h = remotes_->handle_of(3);
    ASSERT_TRUE(remotes_->start(h, &frames_));
    std::vector<std::uint8_t> touch_and_click = kFingerMiddle;
    touch_and_click[2] = 0x80;
    ASSERT_TRUE(access_.send(3, touch_and_click));
    // Waits for "added 614" and the click press from the touch report.
    ASSERT_TRUE(run_until([&] { return buttons_.lines.size() == 2; }));
    EXPECT_EQ(buttons_.lines, (std::vector<std::string>{"added 614", "614 click=1"}));

    // The remote sees end of stream while a finger and the click are still down.
    access_.hang_up(3);
    ASSERT_TRUE(run_until([&] { return hooks == 1; }));
    EXPECT_EQ(frames_.lines.back(), "0");
    // Going away lifts the finger (frame "0"), releases the click, then reports the removal, and
    // the hook fires once.
    EXPECT_EQ(buttons_.lines, (std::vector<std::string>{"added 614", "614 click=1", "614 click=0", "removed 614"}));
    EXPECT_FALSE(access_.is_open(3));

    // vanish drops node 3 without a notice and put adds node 5 without one, so only refresh finds
    // both changes; the hook fires once more.
    dir_.vanish(3);
    dir_.put(hidraw_node(5, 76, 614));
    remotes_->refresh();
    EXPECT_EQ(hooks, 2);
    // The remote that came back is enabled again, under its new devnum.
    EXPECT_EQ(access_.features, (std::vector<std::string>{"3: AF AF", "5: AF AF"}));
    EXPECT_EQ(buttons_.lines.back(), "added 614");
    EXPECT_NE(remotes_->handle_of(5), h) << "a remote that comes back is a new device";
}

TEST_F(HidrawRemotesTest, ANodeThatCannotBeOpenedIsNotOfferedAndTriedAgain) {
    dir_.put(hidraw_node(6, 76, 788));
    access_.refuse[6] = EACCES;
    // A node that cannot be opened is left out of the list. The next listing tries to open it
    // again and succeeds once refuse is cleared.
    EXPECT_EQ(touch_list().size(), 1u);
    access_.refuse.clear();
    const auto list = touch_list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].product_id, 788);
    // The enable report depends on the product: 788 gets "F0 00" where 614 got "AF AF".
    EXPECT_EQ(access_.features.back(), "6: F0 00");
}

// The evdev side stands in as a scripted coverage.
struct Coverage final : platform::linux_os::PrimaryCoverage {
    // Answers from the two sets, so a test can switch evdev's coverage per product between calls.
    bool has_touch(std::int32_t product) override { return touch.count(product) > 0; }
    bool has_keys(std::int32_t product) override { return keys.count(product) > 0; }
    std::set<std::int32_t> touch, keys;
};

// An evdev side with no devices: every list and open returns 0, and start fails.
struct NoTouch final : platform::TouchSource, platform::ButtonSource {
    bool available() override { return true; }
    int list(TouchDeviceInfo*, int) override { return 0; }
    bool start(DeviceHandle, platform::ContactListener*) override { return false; }
    void stop(DeviceHandle) override {}
    int open(const std::int32_t*, int, platform::ButtonListener*) override { return 0; }
    int close() override { return 0; }
};

TEST_F(HidrawRemotesTest, EvdevWinsWhereItHasTheSurfaceOrTheKeys) {
    NoTouch evdev;
    Coverage coverage;
    // RemoteInputs joins the evdev touch and button sources, the coverage and the hidraw remotes
    // into one source.
    platform::linux_os::RemoteInputs inputs(evdev, evdev, coverage, *remotes_);
    TouchDeviceInfo out[4];
    // With no evdev coverage, the hidraw surface of 614 is listed.
    EXPECT_EQ(inputs.list(out, 4), 1);
    coverage.touch.insert(614);
    EXPECT_EQ(inputs.list(out, 4), 0) << "the evdev surface is used";

    const std::int32_t pids[] = {614};
    inputs.open(pids, 1, &buttons_);
    std::vector<std::uint8_t> play = {0x01, 0, 0x08};
    std::vector<std::uint8_t> none = {0x01, 0, 0x00};
    // While evdev covers 614's keys, the hidraw side still decodes the button reports but does not
    // deliver them.
    coverage.keys.insert(614);
    ASSERT_TRUE(access_.send(3, play));
    ASSERT_TRUE(access_.send(3, none));
    const DeviceHandle h = remotes_->handle_of(3);
    // The wait is on the decoder's counter, not on listener lines, because nothing is delivered.
    ASSERT_TRUE(run_until([&] { return remotes_->counts(h)->buttons == 2; }));
    coverage.keys.clear();
    ASSERT_TRUE(access_.send(3, play));
    ASSERT_TRUE(run_until([&] { return buttons_.lines.size() == 2; }));
    // Once coverage is cleared only the new press comes through, and the earlier press and release
    // are not replayed.
    EXPECT_EQ(buttons_.lines, (std::vector<std::string>{"added 614", "614 playpause=1"}))
        << "the press evdev carried is not delivered twice";
    inputs.close();
    // Closing releases every button still down before it finishes.
    EXPECT_EQ(buttons_.lines.back(), "614 playpause=0") << "closing releases what is down";
}

}  // namespace
}  // namespace padlark::testing
