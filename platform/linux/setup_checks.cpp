/*
 * Runs the setup checks in a fixed sequence and turns each finding into a CheckResult with a
 * plain-words explanation and, for most problems, a fix command. run_checks asks the session
 * probe, then BlueZ, then merges BlueZ's devices with the device directory's input and hidraw
 * nodes into one Remote per known product. For each remote it checks pairing, node presence and
 * access, the enable report and, when interactive, live touch and button input, before the voice
 * checks. Remote entries point into the BluetoothState that run_checks owns, so that state must
 * outlive them, and each null seam drops the checks that need it.
 */
#include "platform/linux/setup_checks.h"

#include <linux/input.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/linux/hid_report_decoder.h"
#include "platform/remote_table.h"

namespace padlark::setup {

namespace {

using platform::linux_os::NodeInfo;
using platform::linux_os::NodeKind;

// Only BlueZ devices and nodes with this vendor id are considered, and their product id must also
// be in the remote table.
constexpr std::int32_t kVendor = 0x004C;
// Capacity of the stack array that the directory fills for each node kind.
constexpr int kMaxNodes = 32;
// Fix text shown when no known remote was found at all.
constexpr const char* kPairSteps =
    "bluetoothctl, then: power on; agent on; scan on; pair ADDRESS; trust ADDRESS; connect ADDRESS";
// Fix text for the access check: reloading the rules and retriggering the input and hidraw
// subsystems makes an installed rule apply to nodes that already exist.
constexpr const char* kApplyRule =
    "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=input --subsystem-match=hidraw";

CheckResult ok(std::string id, std::string title, std::string explanation) {
    return CheckResult{std::move(id), std::move(title), CheckState::Ok, std::move(explanation), {}};
}

CheckResult problem(std::string id, std::string title, std::string explanation, std::string fix = {}) {
    return CheckResult{std::move(id), std::move(title), CheckState::Problem, std::move(explanation), std::move(fix)};
}

// Accepts either sign, because NodeProbe reports open failures as -errno but set_feature failures
// as a positive errno.
std::string errno_text(int error) { return std::strerror(error < 0 ? -error : error); }

// One known remote model as seen from both sides: BlueZ's record for it, if any, and the device
// nodes the directory lists for its product id.
struct Remote {
    std::int32_t product = 0;
    std::string name;
    // Points into the BluetoothState given to find_remotes; null when only device nodes were
    // found.
    const BluetoothDevice* device = nullptr;  // from BlueZ, when it knows it
    std::vector<NodeInfo> input;
    std::vector<NodeInfo> hidraw;
};

// Groups BlueZ devices and directory nodes by product id, so a remote known to both sides yields
// one entry; either source may be null, and with both null the result is empty.
std::vector<Remote> find_remotes(const BluetoothState* bt, platform::linux_os::DeviceDirectory* devices) {
    std::vector<Remote> remotes;
    // Finds or appends the entry for a product; each returned reference is used before the next
    // call, since a later push_back may move the vector's elements.
    auto entry = [&remotes](std::int32_t product) -> Remote& {
        for (Remote& r : remotes)
            if (r.product == product) return r;
        remotes.push_back(Remote{product, platform::remote_table().name(product), nullptr, {}, {}});
        return remotes.back();
    };
    if (bt) {
        for (const BluetoothDevice& d : bt->devices) {
            // A vendor of 0, meaning the modalias was unknown, fails this test, so such BlueZ
            // devices are not counted.
            if (d.vendor != kVendor || !platform::remote_table().find(d.product)) continue;
            Remote& r = entry(d.product);
            // When several BlueZ devices share a product id, the first is kept unless a later one
            // is connected and the kept one is not, so a connected unit wins.
            if (!r.device || (d.connected && !r.device->connected)) r.device = &d;
        }
    }
    if (devices && devices->available()) {
        NodeInfo nodes[kMaxNodes];
        for (NodeKind kind : {NodeKind::Input, NodeKind::Hidraw}) {
            // The same array is reused for both kinds; only the first n entries are read back.
            const int n = devices->list(kind, kVendor, nodes, kMaxNodes);
            for (int i = 0; i < n; ++i) {
                if (!platform::remote_table().find(nodes[i].product)) continue;
                Remote& r = entry(nodes[i].product);
                (kind == NodeKind::Input ? r.input : r.hidraw).push_back(nodes[i]);
            }
        }
    }
    return remotes;
}

// Builds a stable id from the product and the check name, e.g. product 614 and "hidraw" give
// "remote.614.hidraw".
std::string id_of(const Remote& r, const char* what) { return "remote." + std::to_string(r.product) + "." + what; }

// Fills *state for the caller's later use and reports service, controller and power in that order,
// stopping at the first missing layer, since the later lines would only repeat it.
void check_bluetooth(BluetoothProbe& probe, FileProbe* files, std::vector<CheckResult>& out, BluetoothState* state) {
    *state = probe.state();
    // Without BlueZ, a controller line appears only when the file seam exists and hci0 is absent;
    // if hci0 exists, no controller line is added.
    if (!state->service) {
        out.push_back(problem("bluetooth.service", "Bluetooth service",
                              "BlueZ does not answer on the system bus" +
                                  (state->error.empty() ? std::string() : " (" + state->error + ")"),
                              "sudo apt install bluez && sudo systemctl enable --now bluetooth"));
        // Without BlueZ the kernel still tells whether there is a controller at all.
        if (files && !files->exists("/sys/class/bluetooth/hci0"))
            out.push_back(problem("bluetooth.controller", "Bluetooth controller",
                                  "No Bluetooth controller is present (the kernel knows no hci0)",
                                  "plug in a Bluetooth adapter, then: sudo rfkill unblock bluetooth"));
        return;
    }
    out.push_back(ok("bluetooth.service", "Bluetooth service", "BlueZ is running"));
    if (!state->controller) {
        out.push_back(problem("bluetooth.controller", "Bluetooth controller",
                              "No Bluetooth controller is present: plug in an adapter or switch the built-in one on",
                              "sudo rfkill unblock bluetooth"));
        return;
    }
    out.push_back(ok("bluetooth.controller", "Bluetooth controller", "A Bluetooth controller is present"));
    if (!state->powered)
        out.push_back(problem("bluetooth.powered", "Bluetooth powered", "The Bluetooth controller is switched off",
                              "bluetoothctl power on"));
    else
        out.push_back(ok("bluetooth.powered", "Bluetooth powered", "The Bluetooth controller is on"));
}

void check_pairing(const Remote& r, std::vector<CheckResult>& out) {
    // For a remote BlueZ knows, both a pairing line and a connection line are always emitted, with
    // its address placed into the fix commands.
    if (!r.device) return;  // nodes without BlueZ's word: nothing to say about pairing
    const std::string& address = r.device->address;
    if (!r.device->paired)
        out.push_back(problem(id_of(r, "paired"), r.name + " paired", r.name + " (" + address + ") is not paired",
                              "bluetoothctl pair " + address + " && bluetoothctl trust " + address));
    else
        out.push_back(ok(id_of(r, "paired"), r.name + " paired", r.name + " (" + address + ") is paired"));
    if (!r.device->connected)
        out.push_back(problem(id_of(r, "connected"), r.name + " connected",
                              r.name + " is not connected: press a button on it to wake it",
                              "bluetoothctl connect " + address));
    else
        out.push_back(ok(id_of(r, "connected"), r.name + " connected", r.name + " is connected"));
}

// Calls closed(node, -errno) for each of the remote's nodes this user may not open: input nodes
// for reading, the hidraw node for writing too (the enable report).
template <typename Closed>
void for_each_closed(const Remote& r, NodeProbe& probe, Closed closed) {
    // A successful open is closed at once, because only whether the node opens matters; a negative
    // return is the -errno handed to closed.
    auto try_open = [&](const NodeInfo& n, bool write) {
        const int fd = probe.open_node(n.devnode, write);
        if (fd >= 0)
            probe.close(fd);
        else
            closed(n, fd);
    };
    for (const NodeInfo& n : r.input) try_open(n, false);
    // hidraw nodes are tried read-write because the enable report is sent through them.
    for (const NodeInfo& n : r.hidraw) try_open(n, true);
}

// Whether the nodes exist and this user may open them; returns whether the hidraw node opens.
void check_nodes(const Remote& r, NodeProbe* probe, std::vector<CheckResult>& out) {
    // The presence lines do not depend on the probe; the access line follows only when there is a
    // probe and at least one node.
    if (r.input.empty())
        out.push_back(problem(id_of(r, "evdev"), r.name + " input nodes",
                              "The system made no input node for " + r.name + " (is it connected?)"));
    else
        out.push_back(ok(id_of(r, "evdev"), r.name + " input nodes",
                         std::to_string(r.input.size()) + " input node(s), first " + r.input.front().devnode));
    if (r.hidraw.empty())
        out.push_back(problem(id_of(r, "hidraw"), r.name + " hidraw node",
                              "The system made no hidraw node for " + r.name +
                                  ": its touch reports cannot be read (the uhid module may be missing)",
                              "sudo modprobe uhid"));
    else
        out.push_back(ok(id_of(r, "hidraw"), r.name + " hidraw node", std::string("hidraw node ") + r.hidraw.front().devnode));
    if (!probe || (r.input.empty() && r.hidraw.empty())) return;
    std::string refused;
    // Collects every refused node as "node (error text)", joined by commas, so a single result
    // lists them all.
    for_each_closed(r, *probe, [&refused](const NodeInfo& n, int error) {
        if (!refused.empty()) refused += ", ";
        refused += std::string(n.devnode) + " (" + errno_text(error) + ")";
    });
    if (refused.empty())
        out.push_back(ok(id_of(r, "access"), r.name + " access", "You may read the remote's nodes"));
    else
        out.push_back(problem(id_of(r, "access"), r.name + " access",
                              "You may not open " + refused + ": Padlark's udev rule is not installed or not applied",
                              kApplyRule));
}

// Milliseconds since a steady-clock point, so wall-clock changes do not shorten or stretch a
// listen.
int elapsed_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// Reads the remote's nodes until `done` says so or the time is up.
template <typename OnHid, typename OnEvents>
void listen(NodeProbe& probe, int hid_fd, const std::vector<int>& input_fds, int listen_ms, OnHid on_hid,
            OnEvents on_events) {
    const auto start = std::chrono::steady_clock::now();
    std::uint8_t buffer[4096];
    const int slice = 50;
    // Each round waits up to slice ms on hidraw, then polls each input node without waiting; once
    // hidraw is gone, the input nodes each wait the slice instead, so a round never spins. With
    // listen_ms 6000 and no data, about 120 rounds of 50 ms pass.
    while (elapsed_ms(start) < listen_ms) {
        bool finished = false;
        if (hid_fd >= 0) {
            const int n = probe.read_some(hid_fd, buffer, sizeof buffer, slice);
            if (n > 0) finished = on_hid(buffer, static_cast<std::size_t>(n));
            // A read error or end of file drops hidraw for the rest of the call; only the local
            // copy changes, and the caller still closes its descriptor.
            if (n < 0) hid_fd = -1;
        }
        for (int fd : input_fds) {
            if (finished) break;
            const int n = probe.read_some(fd, buffer, sizeof buffer, hid_fd >= 0 ? 0 : slice);
            // The byte count is turned into whole input_event records; the division ignores a
            // partial trailing record.
            if (n > 0) finished = on_events(reinterpret_cast<const input_event*>(buffer),
                                            static_cast<std::size_t>(n) / sizeof(input_event));
        }
        // Returns early when a callback reports done, or when nothing is left to read, e.g. hidraw
        // failed and no input nodes were given.
        if (finished || (hid_fd < 0 && input_fds.empty())) return;
    }
}

// Opens the hidraw node and sends the model's enable reports; in interactive mode it then listens
// for a touch and then for a button press. After a successful open, the descriptor is closed on
// both exits.
void check_reports(const Remote& r, NodeProbe& probe, const Options& options, std::vector<CheckResult>& out) {
    const platform::RemoteModel* model = platform::remote_table().find(r.product);
    // Unknown models and remotes without hidraw have nothing to test here; check_nodes has already
    // reported a missing node.
    if (!model || r.hidraw.empty()) return;
    const int fd = probe.open_node(r.hidraw.front().devnode, true);
    if (fd < 0) return;  // the access check has said why
    std::string refusal;
    // Every enable report is sent even after one fails; only the first failure's text is kept for
    // the explanation.
    for (const auto& report : model->enable_reports) {
        const int status = probe.set_feature(fd, report.data(), report.size());
        if (status != 0 && refusal.empty()) refusal = errno_text(status);
    }
    if (model->enable_reports.empty())
        out.push_back(ok(id_of(r, "enable"), r.name + " enable report", "The model needs no enable report"));
    else if (refusal.empty())
        out.push_back(ok(id_of(r, "enable"), r.name + " enable report", "The remote accepted the enable report"));
    else
        out.push_back(problem(id_of(r, "enable"), r.name + " enable report",
                              "The remote refused the enable report (" + refusal +
                                  "): its row in the remote table may name the wrong report",
                              "padlark-capture --seconds 10 --output remote.txt (and attach it to a bug report)"));

    // Without interactive mode the check ends after the enable report, and no touch or button line
    // is added.
    if (!options.interactive) {
        probe.close(fd);
        return;
    }
    // The decoder keeps its state across both listens: its counts and the button bits that seed
    // the button phase.
    platform::linux_os::HidReportDecoder decoder(*model);
    if (options.prompt) options.prompt("Touch the pad of " + r.name + " and move your finger around...");
    bool touched = false;
    listen(
        probe, fd, {}, options.listen_ms,
        [&](const std::uint8_t* report, std::size_t n) {
            // A touch counts only when a decoded frame arrives while the decoder reports a finger
            // down; returning true then ends the listen.
            if (decoder.feed(report, n).frame && decoder.touching()) touched = true;
            return touched;
        },
        [](const input_event*, std::size_t) { return false; });
    const auto& c = decoder.counts();
    // The short_, long_ and unknown counts are summed into one figure that both outcomes show.
    const std::string others = std::to_string(c.short_ + c.long_ + c.unknown) + " report(s) of another shape";
    if (touched)
        out.push_back(ok(id_of(r, "touch"), r.name + " touch reports", "Touch reports arrive (" + others + ")"));
    else
        out.push_back(problem(id_of(r, "touch"), r.name + " touch reports",
                              "No touch report arrived (" + std::to_string(c.buttons) + " button report(s), " + others +
                                  "); if you touched the pad, the remote's report layout differs from the table",
                              "padlark-capture --seconds 10 --output remote.txt (and attach it to a bug report)"));

    // Buttons: evdev (the consumer page the report map declares) or the vendor bit field.
    std::vector<int> input_fds;
    // Only input nodes that have keys are opened; nodes that fail to open are skipped, since the
    // access check has already reported them.
    for (const NodeInfo& n : r.input) {
        if (!n.keys) continue;
        const int ifd = probe.open_node(n.devnode, false);
        if (ifd >= 0) input_fds.push_back(ifd);
    }
    if (options.prompt) options.prompt("Press and release the Play/Pause button of " + r.name + "...");
    bool via_evdev = false, via_hidraw = false;
    // Seeding with the current bits keeps a button that is already held when this phase starts
    // from counting as a new press.
    std::uint32_t before = decoder.buttons();
    listen(
        probe, fd, input_fds, options.listen_ms,
        [&](const std::uint8_t* report, std::size_t n) {
            // A hidraw press is a change of the button bits to a nonzero value, so releases do not
            // count: going from 0 to 4 sets via_hidraw, going from 4 to 0 does not.
            if (decoder.feed(report, n).buttons && decoder.buttons() != before && decoder.buttons() != 0)
                via_hidraw = true;
            before = decoder.buttons();
            // The hidraw side ends the listen only once evdev has seen a press. A press seen only
            // through hidraw therefore keeps listening until listen_ms runs out, giving evdev the
            // chance to report it too.
            return via_evdev;
        },
        [&](const input_event* events, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i)
                if (events[i].type == EV_KEY && events[i].value == 1) via_evdev = true;
            return via_evdev;
        });
    for (int ifd : input_fds) probe.close(ifd);
    probe.close(fd);
    // When both paths saw the press, evdev is reported as the one used.
    if (via_evdev)
        out.push_back(ok(id_of(r, "buttons"), r.name + " buttons",
                         via_hidraw ? "Buttons arrive through evdev (the hidraw bit field carries them too; evdev is used)"
                                    : "Buttons arrive through evdev"));
    else if (via_hidraw)
        out.push_back(ok(id_of(r, "buttons"), r.name + " buttons", "Buttons arrive through the hidraw bit field"));
    else
        out.push_back(problem(id_of(r, "buttons"), r.name + " buttons",
                              "No button press arrived (quit Padlark while this runs: it holds the buttons)"));
}

// Each of the three blocks depends on one seam and is skipped when that seam is null.
void check_voice(const Seams& seams, const Options& options, std::vector<CheckResult>& out) {
    if (seams.services) {
        // With no helper path configured, or no file seam to look with, the file test is skipped
        // and counts as present, so the service state alone decides.
        const bool present = options.voice_helper_path.empty() || !seams.files || seams.files->exists(options.voice_helper_path);
        const ServiceState s = seams.services->service(options.voice_helper_unit);
        const char* title = "Voice helper";
        // A missing file or unit reads as not installed; otherwise a unit that is not enabled or
        // not running is reported, with the wording depending on enabled, and both cases share the
        // enable --now fix.
        if (!present || !s.installed)
            out.push_back(problem("voice.helper", title,
                                  "The voice helper is not installed (needed only for the remote's own microphone)",
                                  "sudo cmake --install build"));
        else if (!s.enabled || !s.running)
            out.push_back(problem("voice.helper", title,
                                  s.enabled ? "The voice helper is enabled but not running" : "The voice helper is not enabled",
                                  "sudo systemctl enable --now " + options.voice_helper_unit));
        else
            out.push_back(ok("voice.helper", title, "The voice helper is installed, enabled and running"));
    }
    if (seams.files) {
        if (seams.files->exists(options.speech_model_dir))
            out.push_back(ok("voice.model", "Speech model", "The speech model is installed in " + options.speech_model_dir));
        else
            out.push_back(problem("voice.model", "Speech model", "No speech model in " + options.speech_model_dir,
                                  "sudo apt install pocketsphinx-en-us"));
    }
    if (seams.audio) {
        std::string source;
        if (seams.audio->default_source(&source))
            out.push_back(ok("voice.source", "Sound source", "Sound comes from " + source));
        else
            out.push_back(problem("voice.source", "Sound source",
                                  "No sound server or no microphone: voice typing from the computer's microphone cannot work",
                                  "systemctl --user restart pipewire-pulse"));
    }
}

}  // namespace

// An empty list counts as all OK.
bool all_ok(const std::vector<CheckResult>& results) {
    return std::all_of(results.begin(), results.end(), [](const CheckResult& r) { return r.state == CheckState::Ok; });
}

// Maps the probed session to one result with id "session". X11 and Wayland sessions that cannot
// post are problems with no fix command, while an unknown session gets the fix of running from
// inside the desktop.
CheckResult check_session(const SessionInfo& info) {
    const char* title = "Desktop session";
    switch (info.kind) {
        case SessionKind::X11:
            if (info.can_post)
                return ok("session", title,
                          "Padlark can press keys and move the pointer: input goes straight to the display (" +
                              info.detail + ")");
            return problem("session", title,
                           "The display refuses the keys and pointer motion Padlark would send (" + info.detail + ")");
        case SessionKind::Wayland:
            if (info.can_post)
                return ok("session", title,
                          "Padlark can press keys and move the pointer through this desktop (" + info.detail + ")");
            return problem("session", title,
                           "Padlark can press keys and move the pointer only once this desktop allows remote "
                           "control: start Padlark and accept the desktop's request (" +
                               info.detail + ")");
        // Unknown leaves the switch and reaches the shared result below, as would any value
        // outside the enum.
        case SessionKind::Unknown: break;
    }
    return problem("session", title,
                   "No desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set (" + info.detail + ")",
                   "run this from a terminal inside your desktop session");
}

std::vector<CheckResult> run_checks(const Seams& seams, const Options& options) {
    std::vector<CheckResult> out;
    if (seams.session) out.push_back(check_session(seams.session->session()));
    // Stays alive for the whole call because Remote::device points into its device list.
    BluetoothState bt;
    if (seams.bluetooth) check_bluetooth(*seams.bluetooth, seams.files, out, &bt);
    // Without a Bluetooth seam only the directory's nodes are used, so no pairing lines are
    // produced.
    const std::vector<Remote> remotes = find_remotes(seams.bluetooth ? &bt : nullptr, seams.devices);
    // The single "remote" line appears only when nothing was found; otherwise each remote gets its
    // own lines.
    if (remotes.empty()) {
        out.push_back(problem("remote", "Remote", "No known remote is paired or connected", kPairSteps));
    }
    for (const Remote& r : remotes) {
        check_pairing(r, out);
        // A remote that BlueZ knows as disconnected and that has no nodes skips the node and
        // report checks, so its not-connected line is not followed by lines that only repeat it.
        if (r.device && !r.device->connected && r.input.empty() && r.hidraw.empty()) continue;
        check_nodes(r, seams.nodes, out);
        // The report checks open nodes, so they run only when a node probe is present.
        if (seams.nodes) check_reports(r, *seams.nodes, options, out);
    }
    check_voice(seams, options, out);
    return out;
}

// Lists each known remote's input and hidraw nodes from the directory alone, ignoring BlueZ, and
// records by path the nodes this user cannot open; the error value is dropped.
RemoteNodes remote_nodes(platform::linux_os::DeviceDirectory& devices, NodeProbe& probe) {
    RemoteNodes out;
    for (const Remote& r : find_remotes(nullptr, &devices)) {
        for (const auto* list : {&r.input, &r.hidraw})
            for (const NodeInfo& n : *list) out.nodes.emplace_back(n.devnode);
        for_each_closed(r, probe, [&out](const NodeInfo& n, int) { out.closed.emplace_back(n.devnode); });
    }
    return out;
}

std::string format_result(const CheckResult& r) {
    // Both prefixes are nine characters wide so titles line up, and the fix line is indented by
    // the same nine spaces; fixes are printed only for problems.
    std::string line = r.state == CheckState::Ok ? "OK       " : "PROBLEM  ";
    line += r.title + ": " + r.explanation;
    if (r.state == CheckState::Problem && !r.fix.empty()) line += "\n         fix: " + r.fix;
    return line;
}

}  // namespace padlark::setup
