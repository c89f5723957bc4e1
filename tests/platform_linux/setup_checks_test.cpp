// The setup checks against fake seams: what each finds, says and proposes.
#include "platform/linux/setup_checks.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>

#include <gtest/gtest.h>

#include "tests/platform_linux/fake_devices.h"

namespace padlark::setup {
namespace {

using testing::FakeDirectory;
using testing::hidraw_node;
using testing::input_node;

// Fake hidraw and evdev access. Each open is logged as "<node> rw" or "<node> r" and gets a
// descriptor counting up from 100. The descriptor stays in fds until close, so an empty fds after
// a run shows that every node opened was closed again.
class FakeNodes final : public NodeProbe {
public:
    int open_node(const char* devnode, bool write) override {
        opened.push_back(std::string(devnode) + (write ? " rw" : " r"));
        // A refused node returns the negated errno and takes no descriptor. For example, EACCES on
        // /dev/hidraw3 gives -EACCES, which the access check reports as Permission denied.
        if (refuse.count(devnode)) return -refuse[devnode];
        const int fd = next_fd++;
        fds[fd] = devnode;
        return fd;
    }
    // Logs the node, the first byte in decimal and the length, so a two-byte report starting 0xAF
    // is logged as "/dev/hidraw3 175/2". Every call returns feature_status, and setting it to
    // EPIPE is what makes the enable check report refused.
    int set_feature(int fd, const std::uint8_t* bytes, std::size_t length) override {
        sent.push_back(fds[fd] + " " + std::to_string(bytes[0]) + "/" + std::to_string(length));
        return feature_status;
    }
    // Hands out the reports queued for the node, one per call, and ignores the timeout. An empty
    // queue returns 0 at once. A report longer than cap is cut to cap bytes and the rest is lost.
    int read_some(int fd, std::uint8_t* out, std::size_t cap, int) override {
        auto& queue = reads[fds[fd]];
        if (queue.empty()) return 0;
        const std::vector<std::uint8_t> data = queue.front();
        queue.pop_front();
        const std::size_t n = std::min(cap, data.size());
        std::memcpy(out, data.data(), n);
        return static_cast<int>(n);
    }
    void close(int fd) override { fds.erase(fd); }

    std::map<std::string, int> refuse;  // devnode -> errno
    int feature_status = 0;
    std::map<std::string, std::deque<std::vector<std::uint8_t>>> reads;  // by devnode
    std::vector<std::string> opened, sent;
    // Maps each open descriptor to its node; reads and sends find their node's queue and log name
    // through this map.
    std::map<int, std::string> fds;
    int next_fd = 100;
};

// Returns whatever s holds; the failing cases spoil a Rig by overwriting s or single flags of it.
struct FakeBluetooth final : BluetoothProbe {
    BluetoothState s;
    BluetoothState state() override { return s; }
};
// Starts as an X11 session with its flag set and DISPLAY=:5, which the session check accepts in
// the working rig.
struct FakeSession final : SessionProbe {
    SessionInfo info{SessionKind::X11, true, "DISPLAY=:5"};
    SessionInfo session() override { return info; }
};
// Every service query gets the same answer whatever the name; a default ServiceState is what the
// helper check reports as not installed.
struct FakeServices final : ServiceProbe {
    ServiceState s{true, true, true};
    ServiceState service(const std::string&) override { return s; }
};
// Answers the same for every path, so clearing present hides both the kernel's hci0 entry and the
// speech model at once.
struct FakeFiles final : FileProbe {
    bool present = true;
    bool exists(const std::string&) override { return present; }
};
struct FakeAudio final : AudioProbe {
    bool present = true;
    // Writes the source name even when present is false, so only the return value tells the voice
    // check there is no sound server.
    bool default_source(std::string* name) override {
        *name = "alsa_input.mic";
        return present;
    }
};

// Turns the events into the raw bytes an evdev read would deliver, two events giving 2 *
// sizeof(input_event) bytes, ready to queue on an input node.
std::vector<std::uint8_t> as_bytes(const std::vector<input_event>& events) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(events.data());
    return {p, p + events.size() * sizeof(input_event)};
}

// A first-generation remote, fully working: BlueZ knows it, both nodes exist.
struct Rig {
    Rig() {
        // Every flag the Bluetooth checks look at starts true, so each failing case changes one
        // thing.
        bt.s.service = bt.s.controller = bt.s.powered = true;
        // 0x004C is 76, the same number the nodes below carry, and 614 is the number in the
        // remote.614.* check ids. The "not paired" case clears this entry's paired flag.
        bt.s.devices.push_back({"AA:BB:CC:DD:EE:01", "Remote", 0x004C, 614, true, true});
        // Node 7 is read as /dev/input/event7 and hidraw node 3 as /dev/hidraw3, the names the
        // fake reads are keyed by.
        dir.put(input_node(7, 76, 614, false, true));
        dir.put(hidraw_node(3, 76, 614));
        // One finger down, then the Play/Pause bit, then all released.
        nodes.reads["/dev/hidraw3"] = {
            {0x01, 1, 0x00, 0x32, 0, 0, 0, 0xE8, 0x03, 0x00, 0, 0, 0x20, 0},
            {0x01, 0, 0x08},
            {0x01, 0, 0x00},
        };
        options.interactive = true;
        options.listen_ms = 200;
        // The prompt captures this, so a Rig must stay where it was built. prompts collects each
        // text the checks show the user.
        options.prompt = [this](const std::string& text) { prompts.push_back(text); };
    }
    std::vector<CheckResult> run() {
        // Seams are rebuilt from the members on each run, so a spoil applied before run is what
        // the checks see. The member order must match the aggregate order of Seams.
        Seams seams{&dir, &nodes, &bt, &session, &services, &files, &audio};
        return run_checks(seams, options);
    }
    // Returns the first result with the id, or nullptr. The pointer is valid only while the
    // results vector passed in lives.
    const CheckResult* find(const std::vector<CheckResult>& results, const std::string& id) {
        for (const CheckResult& r : results)
            if (r.id == id) return &r;
        return nullptr;
    }
    FakeDirectory dir;
    FakeNodes nodes;
    FakeBluetooth bt;
    FakeSession session;
    FakeServices services;
    FakeFiles files;
    FakeAudio audio;
    Options options;
    std::vector<std::string> prompts;
};

TEST(SetupChecks, AWorkingRemotePassesEveryCheck) {
    Rig rig;
    const auto results = rig.run();
    // format_result is printed on failure so the message names the check that broke.
    for (const CheckResult& r : results) EXPECT_EQ(r.state, CheckState::Ok) << format_result(r);
    EXPECT_TRUE(all_ok(results));
    for (const char* id : {"session", "bluetooth.controller", "remote.614.paired", "remote.614.connected",
                           "remote.614.access", "remote.614.enable", "remote.614.touch", "remote.614.buttons",
                           "voice.helper", "voice.model", "voice.source"})
        EXPECT_NE(rig.find(results, id), nullptr) << id;
    // Exactly one feature report is sent, and only to the hidraw node.
    EXPECT_EQ(rig.nodes.sent, (std::vector<std::string>{"/dev/hidraw3 175/2"}));  // 0xAF 0xAF
    EXPECT_NE(rig.find(results, "remote.614.buttons")->explanation.find("hidraw bit field"), std::string::npos);
    // The interactive run prompts twice; the non-interactive test below gets no prompt and no
    // touch or buttons result.
    ASSERT_EQ(rig.prompts.size(), 2u);
    EXPECT_TRUE(rig.nodes.fds.empty()) << "every node opened is closed again";
}

// Each case spoils one part of a working Rig. It names the check that must turn Problem, a phrase
// its explanation must contain and a phrase its fix must contain.
TEST(SetupChecks, EachFaultIsNamedWithItsFix) {
    struct Case {
        const char* name;
        // The cases pass captureless lambdas, which convert to this plain function pointer.
        void (*spoil)(Rig&);
        const char* id;
        const char* says;
        const char* fix;
    } cases[] = {
        {"no BlueZ", [](Rig& r) { r.bt.s = BluetoothState{}; r.bt.s.error = "no system bus"; },
         "bluetooth.service", "no system bus", "systemctl enable --now bluetooth"},
        {"no controller", [](Rig& r) { r.bt.s.controller = false; }, "bluetooth.controller",
         "No Bluetooth controller", "rfkill unblock"},
        {"no BlueZ and no controller", [](Rig& r) { r.bt.s = BluetoothState{}; r.files.present = false; },
         "bluetooth.controller", "the kernel knows no hci0", "plug in a Bluetooth adapter"},
        {"switched off", [](Rig& r) { r.bt.s.powered = false; }, "bluetooth.powered", "switched off",
         "bluetoothctl power on"},
        {"not paired", [](Rig& r) { r.bt.s.devices[0].paired = false; }, "remote.614.paired", "not paired",
         "bluetoothctl pair AA:BB:CC:DD:EE:01"},
        {"no hidraw", [](Rig& r) { r.dir.vanish(3); }, "remote.614.hidraw", "no hidraw node", "modprobe uhid"},
        {"no rule", [](Rig& r) { r.nodes.refuse["/dev/hidraw3"] = EACCES; }, "remote.614.access",
         "/dev/hidraw3 (Permission denied)", "udevadm trigger"},
        {"enable refused", [](Rig& r) { r.nodes.feature_status = EPIPE; }, "remote.614.enable", "refused",
         "padlark-capture"},
        {"no touches", [](Rig& r) { r.nodes.reads["/dev/hidraw3"] = {{0x01, 0, 0}, {0x01, 1, 2, 3}}; },
         "remote.614.touch", "1 report(s) of another shape", "padlark-capture"},
        {"no buttons", [](Rig& r) { r.nodes.reads["/dev/hidraw3"].resize(1); }, "remote.614.buttons",
         "No button press", ""},
        {"no helper", [](Rig& r) { r.services.s = ServiceState{}; }, "voice.helper", "not installed", "cmake --install"},
        {"helper stopped", [](Rig& r) { r.services.s.running = false; }, "voice.helper", "not running",
         "systemctl enable --now quillmere.padlark.voicehelper.service"},
        {"no model", [](Rig& r) { r.files.present = false; }, "voice.model", "No speech model", "pocketsphinx-en-us"},
        {"no sound", [](Rig& r) { r.audio.present = false; }, "voice.source", "No sound server", "pipewire"},
        {"no session", [](Rig& r) { r.session.info = SessionInfo{}; }, "session", "neither DISPLAY", "inside your desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Rig per case keeps one case's spoil out of the next.
        Rig rig;
        c.spoil(rig);
        const auto results = rig.run();
        // One Problem anywhere is enough to make all_ok false.
        EXPECT_FALSE(all_ok(results));
        const CheckResult* r = rig.find(results, c.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->state, CheckState::Problem);
        EXPECT_NE(r->explanation.find(c.says), std::string::npos) << r->explanation;
        EXPECT_NE(r->fix.find(c.fix), std::string::npos) << r->fix;
        // A Problem's formatted line carries the word PROBLEM.
        EXPECT_NE(format_result(*r).find("PROBLEM"), std::string::npos);
    }
}

TEST(SetupChecks, ButtonsThroughEvdevAreNamedSo) {
    Rig rig;
    // Only the finger-down report stays on hidraw, so no button arrives there. The key press and
    // release queued on event7 must still pass the buttons check, naming evdev as the path.
    rig.nodes.reads["/dev/hidraw3"].resize(1);
    rig.nodes.reads["/dev/input/event7"] = {as_bytes(testing::events("key 164 1; syn; key 164 0; syn"))};
    const auto results = rig.run();
    const CheckResult* r = rig.find(results, "remote.614.buttons");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->state, CheckState::Ok);
    EXPECT_EQ(r->explanation, "Buttons arrive through evdev");
}

TEST(SetupChecks, WithoutTheUserOnlyTheQuietChecksRun) {
    Rig rig;
    // Non-interactive runs leave the touch and buttons checks out instead of failing them. The
    // enable check, which writes a feature report, still runs, and nobody is prompted.
    rig.options.interactive = false;
    const auto results = rig.run();
    EXPECT_TRUE(all_ok(results));
    EXPECT_EQ(rig.find(results, "remote.614.touch"), nullptr);
    EXPECT_EQ(rig.find(results, "remote.614.buttons"), nullptr);
    EXPECT_NE(rig.find(results, "remote.614.enable"), nullptr);
    EXPECT_TRUE(rig.prompts.empty());
}

TEST(SetupChecks, ABareMachineSaysThatNoControllerAndNoRemoteArePresent) {
    FakeDirectory dir;
    FakeBluetooth bt;
    bt.s.service = true;
    // Only the device directory and Bluetooth seams are set. With no remote nodes and no
    // controller the run yields exactly three results, and the last one points the user to
    // bluetoothctl.
    Seams seams;
    seams.devices = &dir;
    seams.bluetooth = &bt;
    const auto results = run_checks(seams, Options{});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].id, "bluetooth.controller");
    EXPECT_EQ(results[1].state, CheckState::Problem);
    EXPECT_EQ(results[2].id, "remote");
    EXPECT_EQ(results[2].explanation, "No known remote is paired or connected");
    EXPECT_NE(results[2].fix.find("bluetoothctl"), std::string::npos);
}

// What the General page shows: the known remotes' nodes, and those this user may not open,
// without writing anything to the remote.
TEST(SetupChecks, RemoteNodesNameTheOnesThisUserCannotOpen) {
    FakeDirectory dir;
    dir.put(input_node(7, 76, 614, false, true));
    dir.put(hidraw_node(3, 76, 614));
    dir.put(hidraw_node(4, 76, 788));
    dir.put(hidraw_node(5, 76, 0x24F));   // another device of the same vendor, not a remote
    dir.put(hidraw_node(6, 0x46D, 614));  // another vendor
    FakeNodes nodes;
    nodes.refuse["/dev/hidraw4"] = EACCES;
    // Only vendor 76 nodes with product 614 or 788 are listed, the input node before the hidraw
    // nodes. The refused hidraw4 is still listed in nodes and also in closed.
    const RemoteNodes found = remote_nodes(dir, nodes);
    EXPECT_EQ(found.nodes, (std::vector<std::string>{"/dev/input/event7", "/dev/hidraw3", "/dev/hidraw4"}));
    EXPECT_EQ(found.closed, std::vector<std::string>{"/dev/hidraw4"});
    EXPECT_TRUE(nodes.sent.empty());
    EXPECT_TRUE(nodes.fds.empty()) << "every node opened is closed again";
}

TEST(SetupChecks, SessionKinds) {
    struct Case {
        SessionInfo info;
        CheckState state;
        const char* says;
    } cases[] = {
        {{SessionKind::X11, true, "XTest"}, CheckState::Ok, "input goes straight to the display (XTest)"},
        {{SessionKind::X11, false, "no XTest"}, CheckState::Problem, "The display refuses the keys"},
        {{SessionKind::Wayland, true, "wayland-0"}, CheckState::Ok, "through this desktop (wayland-0)"},
        {{SessionKind::Wayland, false, "wayland-0"}, CheckState::Problem, "only once this desktop allows remote control"},
        {{SessionKind::Unknown, false, ""}, CheckState::Problem, "No desktop session"},
    };
    for (const Case& c : cases) {
        // check_session is called directly with each SessionInfo, without running the other
        // checks.
        const CheckResult r = check_session(c.info);
        EXPECT_EQ(r.state, c.state) << c.says;
        EXPECT_NE(r.explanation.find(c.says), std::string::npos) << r.explanation;
        // No explanation may use these terms, so the text stays in plain words.
        for (const char* jargon : {"X11 session", "Wayland session", "wlroots"})
            EXPECT_EQ(r.explanation.find(jargon), std::string::npos) << r.explanation;
    }
}

}  // namespace
}  // namespace padlark::setup
