/*
 * Executes a replay script line by line against the engine on a simulated platform, printing each
 * effect and callback with its virtual time. run_script installs a SimPlatform, points the
 * file-scope sim pointer and the engine's callbacks at it, then hands each line to a Runner. The
 * Runner advances the virtual clock, starts the engine from a config line or from defaults at the
 * first event, and turns each event into a change on the simulated desktop, touch surfaces,
 * buttons or hidraw nodes. Script hidraw nodes reach the engine through a RemoteSource built on
 * ScriptDirectory and ScriptHidraw, merged with the simulated sources by ScriptInputs. Any line it
 * cannot follow throws Failure, which run_script reports with the line number and status 2.
 */
#include "tools/padlark-replay/replay_script.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_readout.h"
#include "engine/padlark_engine.h"
#include "platform/hid_usage.h"
#include "platform/linux/button_decoder.h"
#include "platform/linux/remote_source.h"
#include "platform/remote_table.h"
#include "platform/sim/sim_platform.h"
#include "settings/config_format.h"
#include "settings/remote_models.h"

namespace padlark::replay {

const char* const kScriptHelp =
    "usage: padlark-replay [--debug] [--touch] [--tail MS] SCRIPT|-\n"
    "\n"
    "Runs the remote engine on a simulated desktop (one 1920x1080 display, pointer at 960,540)\n"
    "and prints every effect as `MS kind details`, MS being virtual milliseconds.\n"
    "\n"
    "Script lines (MS never goes back; '#' starts a comment line):\n"
    "  config FILE                    start the engine with this configuration file\n"
    "  config {                       ...or with the lines up to a lone '}'\n"
    "  at MS front APPID              the frontmost application (empty: none)\n"
    "  at MS pointer X Y              the pointer moves (by the user)\n"
    "  at MS action STRING            padlark_engine_run_action(STRING)\n"
    "  at MS enable 0|1               padlark_engine_set_enabled\n"
    "  at MS attach DEVID PID         a touch surface appears (seen at the next scan, every 5 s)\n"
    "  at MS detach DEVID             a touch surface vanishes\n"
    "  at MS scan                     the engine's device scan runs now\n"
    "  at MS frame DEVID FINGERS X Y SIZE       one summarised contact frame\n"
    "  at MS contacts DEVID STATE,X,Y,SIZE ...  raw contact records (states 3, 4 touch)\n"
    "  at MS buttons-attach PID       a remote's button interface appears\n"
    "  at MS buttons-detach PID       ...and goes away\n"
    "  at MS button PID PAGE USAGE VALUE        one HID input value (PAGE, USAGE in hex)\n"
    "  at MS voice-interface PID [STATUS]       a voice interface answering feature reports\n"
    "  at MS unlock PID               padlark_engine_unlock_voice(PID)\n"
    "  at MS hid-attach PID [HEX...]  a remote's hidraw node appears (its enable reports are sent),\n"
    "                                 with this report descriptor (none when left out)\n"
    "  at MS hid PID HEX...           one report read from it, report id first\n"
    "  at MS hid-detach PID           ...and it goes away\n"
    "  at MS evdev PID TYPE CODE VALUE          one event of the remote's button node\n"
    "  run MS                         advance the virtual clock to MS\n"
    "\n"
    "A line may leave out 'at' (MS hid PID HEX...), so a padlark-capture file replays unchanged.\n"
    "hid reports go through the hidraw decoder and the remote-model table; evdev key events\n"
    "through the button decoder (evdev touch events are not replayed). Without a config line\n"
    "the engine starts with a new settings file's defaults for every remote model with a profile.\n"
    "\n"
    "Effects: key down|up CODE flags=0x..., mouse down|up BUTTON X,Y clicks=N [flags=...],\n"
    "mouse move|drag X,Y, warp X,Y, scroll PX, media down|up TYPE, cursor hide|show,\n"
    "shell COMMAND, feature PID REPORT BYTES STATUS (voice), feature PID HEX... (an enable\n"
    "report sent to a hidraw node); callbacks: on_tap PID ZONE,\n"
    "on_button PID BUTTON DOWN, on_voice PID DOWN, on_status PID CONNECTED,\n"
    "on_touch PID FINGERS X Y SIZE (with --touch). The engine's own lines appear as it writes them.\n"
    "After the last line the clock runs on for --tail ms (default 1000).\n";

namespace {

// Set by run_script before the Runner is built and nullptr until then; the callbacks, stamp and
// Runner all reach the clock and devices through it.
platform::sim::SimPlatform* sim = nullptr;
// Copied from Options::touch so on_touch, which receives no options, can drop frames.
bool print_touch = false;

// Callback lines carry their time like effect lines: whole milliseconds without a fraction,
// others with two decimals, never in exponent form.
void stamp(const char* what) {
    const double t = sim->queue.now();
    // 1500 ms prints as '1500 on_tap ...', and 1500.25 ms prints as '1500.25 on_tap ...'.
    if (t == std::trunc(t))
        std::printf("%lld %s\n", static_cast<long long>(t), what);
    else
        std::printf("%.2f %s\n", t, what);
}

void on_status(int pid, int connected) {
    char b[64];
    std::snprintf(b, sizeof b, "on_status %d %d", pid, connected);
    stamp(b);
}
void on_tap(int pid, int zone) {
    char b[64];
    std::snprintf(b, sizeof b, "on_tap %d %d", pid, zone);
    stamp(b);
}
void on_button(int pid, int button, int down) {
    char b[64];
    std::snprintf(b, sizeof b, "on_button %d %d %d", pid, button, down);
    stamp(b);
}
void on_voice(int pid, int down) {
    char b[64];
    std::snprintf(b, sizeof b, "on_voice %d %d", pid, down);
    stamp(b);
}
void on_touch(int pid, int fingers, double x, double y, double size) {
    if (!print_touch) return;
    char b[128];
    std::snprintf(b, sizeof b, "on_touch %d %d %.3f %.3f %.2f", pid, fingers, x, y, size);
    stamp(b);
}

// Thrown for any script line that cannot be followed; run_script catches it and prints the current
// line number.
struct Failure {
    std::string message;
};

// A finite number within [lo, hi]: "inf", "nan" and values no integer field can hold are
// refused before they reach the clock (which would never get there) or a cast.
double number(std::istringstream& in, const char* what, double lo, double hi) {
    std::string word;
    if (!(in >> word)) throw Failure{std::string("missing ") + what};
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    // '12x' leaves end on 'x'; strtod also parses 'inf' and 'nan', which isfinite rejects.
    if (end == word.c_str() || *end || !std::isfinite(v))
        throw Failure{std::string("bad ") + what + " '" + word + "'"};
    if (v < lo || v > hi) {
        char range[96];
        // %.0f prints the bounds with no decimals or exponent, e.g. "' (from 0 to 86400000)".
        std::snprintf(range, sizeof range, "' (from %.0f to %.0f)", lo, hi);
        throw Failure{std::string("bad ") + what + " '" + word + range};
    }
    return v;
}

double time_ms(std::istringstream& in) { return number(in, "time", 0, kMaxTimeMs); }
// The upper bound is 2^53; up to it every integer is exact as a double, so the cast to uint64
// keeps the value.
double id(std::istringstream& in, const char* what) { return number(in, what, 0, 9007199254740992.0); }
// Capped at the int32 maximum so the casts to int32_t stay in range.
double product(std::istringstream& in) { return number(in, "product id", 0, 2147483647.0); }
// ±1e9 keeps the later conversions to float finite.
double coordinate(std::istringstream& in, const char* what) { return number(in, what, -1e9, 1e9); }

unsigned long hex(std::istringstream& in, const char* what) {
    std::string word;
    if (!(in >> word)) throw Failure{std::string("missing ") + what};
    char* end = nullptr;
    // Base 16 with no '0x' needed; there is no range check here, and callers cast the result to
    // uint32.
    unsigned long v = std::strtoul(word.c_str(), &end, 16);
    if (end == word.c_str() || *end) throw Failure{std::string("bad ") + what + " '" + word + "'"};
    return v;
}

std::string rest_of(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    // Leading blanks are dropped and trailing ones kept; an empty remainder gives "", e.g. 'front'
    // alone clears the front application.
    auto first = rest.find_first_not_of(" \t");
    return first == std::string::npos ? "" : rest.substr(first);
}

// '4,0.5,0.25,1' gives a touching contact at x 0.5, y 0.25, size 1. Fewer than four parts throw,
// and anything after the fourth comma is ignored.
platform::Contact contact_from(const std::string& text) {
    platform::Contact c;
    double v[4];
    std::istringstream in(text);
    for (int i = 0; i < 4; ++i) {
        std::string part;
        if (!std::getline(in, part, ',')) throw Failure{"contact needs STATE,X,Y,SIZE: '" + text + "'"};
        char* end = nullptr;
        v[i] = std::strtod(part.c_str(), &end);
        if (end == part.c_str() || *end || !std::isfinite(v[i]) || std::fabs(v[i]) > 1e9)
            throw Failure{"bad contact '" + text + "'"};
    }
    // A recording names the touch surface's contact states; 3 and 4 are a finger on it.
    c.touching = v[0] == 3 || v[0] == 4;
    c.x = static_cast<float>(v[1]);
    c.y = static_cast<float>(v[2]);
    c.size = static_cast<float>(v[3]);
    return c;
}

// The hidraw nodes a script attaches: present until detached, never read from (the script
// hands their reports over).
class ScriptDirectory final : public platform::linux_os::DeviceDirectory {
public:
    bool available() override { return true; }
    // Copies matching nodes in attach order and stops silently at cap.
    int list(platform::linux_os::NodeKind kind, std::int32_t vendor, platform::linux_os::NodeInfo* out,
             int cap) override {
        int n = 0;
        for (const auto& node : nodes)
            if (node.kind == kind && node.vendor == vendor && n < cap) out[n++] = node;
        return n;
    }
    // There is no monitor descriptor and there are no change events; the Runner calls
    // hid_.refresh() after each attach or detach instead.
    int monitor_fd() override { return -1; }
    bool next_change(platform::linux_os::NodeChange*) override { return false; }
    // Kept in attach order; hid_node searches from the back, so the newest node of a product wins.
    std::vector<platform::linux_os::NodeInfo> nodes;
};

// Feature reports sent to a script's hidraw nodes are printed, and accepted.
class ScriptHidraw final : public platform::linux_os::HidrawAccess {
public:
    // Descriptors count up from 1000. The node's report descriptor is copied at open, and
    // operator[] yields an empty one if none was attached.
    int open(const platform::linux_os::NodeInfo& node) override {
        products[next_fd] = node.product;
        node_descriptors[next_fd] = descriptors[node.devnum];
        return next_fd++;
    }
    int report_descriptor(int fd, std::uint8_t* out, std::size_t cap) override {
        const std::vector<std::uint8_t>& d = node_descriptors[fd];
        // A node attached without descriptor bytes answers -ENOENT.
        if (d.empty()) return -ENOENT;
        // Copies at most cap bytes and returns the number copied.
        const std::size_t n = std::min(cap, d.size());
        std::copy(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n), out);
        return static_cast<int>(n);
    }
    // Every write returns 0. The bytes print as e.g. '1500 feature 4660 01 FF', with the product
    // taken from the open descriptor.
    int set_feature(int fd, const std::uint8_t* bytes, std::size_t length) override {
        std::string line = "feature " + std::to_string(products[fd]);
        char hex[4];
        for (std::size_t i = 0; i < length; ++i) {
            std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
            line += hex;
        }
        stamp(line.c_str());
        return 0;
    }
    void close(int fd) override {
        products.erase(fd);
        node_descriptors.erase(fd);
    }
    std::map<int, std::int32_t> products;
    std::map<std::uint64_t, std::vector<std::uint8_t>> descriptors;  // by node, as attached
    std::map<int, std::vector<std::uint8_t>> node_descriptors;       // by open descriptor
    int next_fd = 1000;
};

// A script has no evdev nodes (its key events go through the button decoder by hand).
class NoEvdev final : public platform::linux_os::EvdevAccess {
public:
    int open(const platform::linux_os::NodeInfo&, platform::linux_os::EvdevCaps*) override { return -ENODEV; }
    int grab(int, bool) override { return ENODEV; }
    bool read_slots(int, const platform::linux_os::EvdevCaps&, platform::linux_os::SlotSnapshot*) override {
        return false;
    }
    bool read_keys(int, std::uint8_t*, int) override { return false; }
    void close(int) override {}
};

// The engine's touch and button source in a replay: the script's simulated surfaces and buttons
// beside the remote source that reads its hidraw nodes, whose handles lie far above the
// simulated ones.
class ScriptInputs final : public platform::TouchSource, public platform::ButtonSource {
public:
    ScriptInputs(platform::sim::SimPlatform& sim, platform::linux_os::RemoteSource& remotes)
        : sim_(sim), remotes_(remotes) {}
    bool available() override { return true; }
    // Simulated surfaces fill the buffer first, and the remote source appends into the rest; e.g.
    // cap 8 with 3 simulated surfaces leaves 5 slots for remotes.
    int list(platform::TouchDeviceInfo* out, int cap) override {
        if (!out || cap <= 0) return 0;
        const int written = sim_.touch.list(out, cap);
        return written + remotes_.list(out + written, cap - written);
    }
    bool start(platform::DeviceHandle device, platform::ContactListener* listener) override {
        // Handles the remote source claims go to it; every other handle goes to the simulated
        // touch surfaces.
        return remotes_.handle_is_ours(device) ? remotes_.start(device, listener) : sim_.touch.start(device, listener);
    }
    void stop(platform::DeviceHandle device) override {
        if (remotes_.handle_is_ours(device))
            remotes_.stop(device);
        else
            sim_.touch.stop(device);
    }
    // Only the remote source gets the change hook; simulated surfaces are found by the engine's
    // scans.
    void set_change_hook(platform::Task on_change) override { remotes_.set_change_hook(on_change); }
    // Both sources get the listener, but only the simulated buttons' status is returned.
    int open(const std::int32_t* product_ids, int count, platform::ButtonListener* listener) override {
        const int status = sim_.buttons.open(product_ids, count, listener);
        remotes_.open(product_ids, count, listener);
        return status;
    }
    // Both are closed, and the simulated buttons' status is returned.
    int close() override {
        remotes_.close();
        return sim_.buttons.close();
    }

private:
    platform::sim::SimPlatform& sim_;
    platform::linux_os::RemoteSource& remotes_;
};

// Reads hex bytes to the end of the line, each 00..FF. An empty remainder gives no bytes, which
// hid-attach stores as no descriptor.
std::vector<std::uint8_t> hex_bytes(std::istringstream& in) {
    std::vector<std::uint8_t> bytes;
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(word.c_str(), &end, 16);
        if (end == word.c_str() || *end || v > 0xff) throw Failure{"bad report byte '" + word + "'"};
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

class Runner {
public:
    explicit Runner(const Options& o)
        : options_(o), hid_(directory_, no_evdev_, hidraw_, sim->queue, kHidHandles), inputs_(*sim, hid_) {
        platform::current().touch = &inputs_;
        platform::current().buttons = &inputs_;
    }
    ~Runner() {
        // Removes the temporary config written for 'config {' or by default_config.
        if (!temp_config_.empty()) ::unlink(temp_config_.c_str());
    }

    void line(const std::string& text, std::istream& script) {
        std::istringstream in(text);
        std::string word;
        // Blank lines and lines whose first word begins with '#' are skipped.
        if (!(in >> word) || word[0] == '#') return;
        if (word == "config") return config(rest_of(in), script);
        // 'run' only moves the clock; unlike an event line, it does not start the engine with
        // defaults.
        if (word == "run") return advance(time_ms(in));
        if (word != "at") {
            // A capture's line: "MS hid PID HEX...".
            char* end = nullptr;
            // A capture line begins with its time, e.g. '250 hid 4660 01 02'. Once the word checks
            // as a number, clear() resets the stream flags and seekg(0) rewinds, so time_ms reads
            // that word again.
            std::strtod(word.c_str(), &end);
            if (end == word.c_str() || *end) throw Failure{"unknown line '" + word + "'"};
            in.clear();
            in.seekg(0);
        }
        advance(time_ms(in));
        std::string what;
        if (!(in >> what)) throw Failure{"missing event after the time"};
        // With no earlier config line, the first event starts the engine with defaults, so events
        // always meet a started engine.
        if (!started_) default_config();
        event(what, in);
        // Runs what is pending at the current time before the next line, without moving the clock.
        sim->queue.run_pending();
    }

    // E.g. with the last line at 2000 and the default tail, the clock runs to 3000.
    void finish() { sim->queue.run_until(sim->queue.now() + options_.tail_ms); }

private:
    void advance(double t) {
        // Equal times pass, so several events may share one millisecond.
        if (t < sim->queue.now()) throw Failure{"time goes back"};
        sim->queue.run_until(t);
    }

    void config(const std::string& arg, std::istream& script) {
        std::string path;
        if (arg == "{") {
            char name[] = "/tmp/padlark-replay-XXXXXX";
            // mkstemp creates a uniquely named file from the template. Its descriptor is closed,
            // and the file is reopened below as a stream.
            int fd = ::mkstemp(name);
            if (fd < 0) throw Failure{"cannot create a temporary file"};
            ::close(fd);
            // Recorded so the destructor unlinks it.
            temp_config_ = path = name;
            std::ofstream out(path);
            std::string l;
            // Takes script lines up to a line that is exactly '}'; without one, the rest of the
            // input becomes config.
            while (std::getline(script, l)) {
                ++*line_no_;  // the closing brace is a line of the script too
                if (l == "}") break;
                out << l << "\n";
            }
        } else {
            if (arg.empty()) throw Failure{"config needs a file or '{'"};
            // 'a.conf' in 'scripts/t.txt' resolves to 'scripts/a.conf'; a path starting with '/'
            // is used as is.
            path = arg[0] == '/' ? arg : options_.base_dir + "/" + arg;
        }
        // A failed start prints an effect-style line and does not stop the script; started_ is set
        // either way, so defaults are never tried afterwards.
        if (padlark_engine_start(path.c_str()) != 0) stamp("engine did not start");
        started_ = true;
        sim->queue.run_pending();
    }

    // Every model with a profile, at the defaults a new settings file has.
    void default_config() {
        char name[] = "/tmp/padlark-replay-XXXXXX";
        int fd = ::mkstemp(name);
        if (fd < 0) throw Failure{"cannot create a temporary file"};
        ::close(fd);
        // Any earlier temporary config is unlinked before the new name replaces it.
        if (!temp_config_.empty()) ::unlink(temp_config_.c_str());
        temp_config_ = name;
        std::map<int, settings::Profile> profiles;
        // One profile per entry of knownRemotes, keyed by product id.
        for (int pid : settings::knownRemotes) profiles[pid] = settings::defaultSettings(pid);
        std::ofstream out(temp_config_);
        out << settings::configText(profiles, {});
        out.close();
        if (padlark_engine_start(temp_config_.c_str()) != 0) stamp("engine did not start");
        started_ = true;
        sim->queue.run_pending();
    }

    // Searches newest first, so with two nodes of one product, hid and hid-detach act on the one
    // attached last.
    platform::linux_os::NodeInfo* hid_node(std::int32_t pid) {
        for (auto it = directory_.nodes.rbegin(); it != directory_.nodes.rend(); ++it)
            if (it->product == pid) return &*it;
        return nullptr;
    }

    void event(const std::string& what, std::istringstream& in) {
        auto& s = *sim;
        if (what == "front") {
            s.workspace.front = rest_of(in);
        } else if (what == "pointer") {
            double x = coordinate(in, "x"), y = coordinate(in, "y");
            s.desktop.position = {x, y};
        } else if (what == "action") {
            padlark_engine_run_action(rest_of(in).c_str());
        } else if (what == "enable") {
            padlark_engine_set_enabled(static_cast<int>(number(in, "0 or 1", 0, 1)));
        } else if (what == "attach") {
            // DEVID is read before PID; both are parsed before attach, so a bad product throws
            // without attaching anything.
            auto dev = static_cast<std::uint64_t>(id(in, "device id"));
            s.touch.attach(dev, static_cast<std::int32_t>(product(in)));
        } else if (what == "detach") {
            s.touch.detach(static_cast<std::uint64_t>(id(in, "device id")));
        } else if (what == "scan") {
            engine::readout::scan_devices();
        } else if (what == "frame") {
            auto dev = static_cast<std::uint64_t>(id(in, "device id"));
            // FINGERS copies of one touching contact at X,Y,SIZE; 0 fingers delivers an empty
            // frame.
            int fingers = static_cast<int>(number(in, "fingers", 0, 32));
            double x = coordinate(in, "x"), y = coordinate(in, "y"), size = coordinate(in, "size");
            std::vector<platform::Contact> contacts(static_cast<std::size_t>(fingers < 0 ? 0 : fingers));
            for (auto& c : contacts) c = platform::Contact{true, static_cast<float>(x), static_cast<float>(y),
                                                           static_cast<float>(size)};
            deliver(dev, contacts);
        } else if (what == "contacts") {
            auto dev = static_cast<std::uint64_t>(id(in, "device id"));
            std::vector<platform::Contact> contacts;
            std::string c;
            while (in >> c) contacts.push_back(contact_from(c));
            deliver(dev, contacts);
        } else if (what == "buttons-attach") {
            s.buttons.attach(static_cast<std::int32_t>(product(in)));
        } else if (what == "buttons-detach") {
            s.buttons.detach(static_cast<std::int32_t>(product(in)));
        } else if (what == "button") {
            auto pid = static_cast<std::int32_t>(product(in));
            auto page = static_cast<std::uint32_t>(hex(in, "usage page"));
            auto usage = static_cast<std::uint32_t>(hex(in, "usage"));
            // Any nonzero value counts as pressed.
            auto value = static_cast<std::int64_t>(number(in, "value", -1e15, 1e15));
            usage_value(pid, page, usage, value != 0);
        } else if (what == "voice-interface") {
            auto pid = static_cast<std::int32_t>(product(in));
            std::string status;
            // A missing STATUS gives 0, and atoi makes a non-numeric one 0 too.
            s.voice.add(pid, (in >> status) ? std::atoi(status.c_str()) : 0);
        } else if (what == "hid-attach") {
            platform::linux_os::NodeInfo node;
            node.kind = platform::linux_os::NodeKind::Hidraw;
            // devnums count from 1 and are never reused, giving /dev/hidraw1, /dev/hidraw2, and so
            // on.
            node.devnum = ++next_devnum_;
            std::snprintf(node.devnode, sizeof node.devnode, "/dev/hidraw%llu",
                          static_cast<unsigned long long>(node.devnum));
            node.vendor = platform::linux_os::RemoteSource::kVendor;
            node.product = static_cast<std::int32_t>(product(in));
            // Stored before refresh, so the bytes are there when the node is opened.
            hidraw_.descriptors[node.devnum] = hex_bytes(in);
            directory_.nodes.push_back(node);
            hid_.refresh();
        } else if (what == "hid-detach") {
            const auto pid = static_cast<std::int32_t>(product(in));
            // Turns the pointer found from the back into an index. An unknown product removes
            // nothing, but refresh still runs.
            if (auto* node = hid_node(pid)) directory_.nodes.erase(directory_.nodes.begin() + (node - directory_.nodes.data()));
            hid_.refresh();
        } else if (what == "hid") {
            const auto pid = static_cast<std::int32_t>(product(in));
            const std::vector<std::uint8_t> report = hex_bytes(in);
            const auto* node = hid_node(pid);
            if (!node) throw Failure{"no hidraw node of remote " + std::to_string(pid) + " (hid-attach it first)"};
            // The report, report id first, goes to the remote source under the handle it holds for
            // this node's devnum.
            hid_.feed(hid_.handle_of(node->devnum), report.data(), report.size());
        } else if (what == "evdev") {
            const auto pid = static_cast<std::int32_t>(product(in));
            input_event e{};
            e.type = static_cast<std::uint16_t>(number(in, "type", 0, 65535));
            e.code = static_cast<std::uint16_t>(number(in, "code", 0, 65535));
            e.value = static_cast<std::int32_t>(number(in, "value", -2147483648.0, 2147483647.0));
            // One decoder per product, created on first use and kept, so its state carries from
            // one event to the next.
            platform::linux_os::ButtonDecoder& decoder = key_decoders_[pid];
            platform::linux_os::ButtonChange change;
            switch (decoder.feed(e, &change)) {
                case platform::linux_os::ButtonDecoder::Result::Button:
                    s.buttons.press(pid, change.button, change.down);
                    break;
                case platform::linux_os::ButtonDecoder::Result::Unmapped:
                    if (s.buttons.reaches(pid))
                        platform::log_unmapped_usage(pid, decoder.unmapped_usage() >> 16, decoder.unmapped_usage() & 0xFFFF);
                    break;
                default: break;
            }
        } else if (what == "unlock") {
            // The engine's return value is printed as 'unlocked N'.
            int n = padlark_engine_unlock_voice(static_cast<int>(product(in)));
            char b[64];
            std::snprintf(b, sizeof b, "unlocked %d", n);
            stamp(b);
        } else {
            throw Failure{"unknown event '" + what + "'"};
        }
    }

    // A recorded HID value: the button it stands for reaches the engine; a pressed usage no
    // button stands for is logged, as the button source does.
    void usage_value(std::int32_t pid, std::uint32_t page, std::uint32_t usage, bool down) {
        platform::RemoteButton button;
        // Values that are not buttons are dropped; an unmapped usage is logged only when pressed
        // and only if the buttons reach this product.
        switch (platform::button_of_usage(page, usage, &button)) {
            case platform::UsageKind::Button: sim->buttons.press(pid, button, down); break;
            case platform::UsageKind::Unmapped:
                if (down && sim->buttons.reaches(pid)) platform::log_unmapped_usage(pid, page, usage);
                break;
            case platform::UsageKind::NotAButton: break;
        }
    }

    void deliver(std::uint64_t id, const std::vector<platform::Contact>& contacts) {
        // A surface the engine has not attached (or that is gone) simply drops its frames.
        sim->touch.deliver(id, contacts.data(), static_cast<int>(contacts.size()));
    }

    // 2^40 = 1099511627776, the handle base given to the RemoteSource.
    static constexpr platform::DeviceHandle kHidHandles = platform::DeviceHandle{1} << 40;

    // A reference, so the Options passed in must outlive the Runner.
    const Options& options_;
    std::string temp_config_;
    bool started_ = false;
    ScriptDirectory directory_;
    ScriptHidraw hidraw_;
    NoEvdev no_evdev_;
    platform::linux_os::RemoteSource hid_;
    ScriptInputs inputs_;
    std::uint64_t next_devnum_ = 0;
    std::map<std::int32_t, platform::linux_os::ButtonDecoder> key_decoders_;

public:
    // Points at run_script's counter so 'config {' can count the lines it consumes.
    int* line_no_ = nullptr;
};

}  // namespace

}  // namespace padlark::replay

namespace padlark::replay {

int run_script(std::istream& script, const Options& options) {
    // Line buffering writes each effect line as soon as it ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    platform::sim::SimPlatform platform;
    platform.keep_effects = false;
    // Effects are printed through the sink as they happen instead of being kept.
    platform.sink = [](const platform::sim::Effect& e) { std::printf("%s\n", describe(e).c_str()); };
    platform.install();
    // Must be set before the Runner is built, since its constructor dereferences sim.
    sim = &platform;
    print_touch = options.touch;
    // The engine's callbacks print through stamp with the current virtual time.
    padlark_on_status = on_status;
    padlark_on_tap = on_tap;
    padlark_on_button = on_button;
    padlark_on_voice = on_voice;
    padlark_on_touch = on_touch;
    padlark_engine_set_debug(options.debug ? 1 : 0);

    Runner runner(options);
    int line_no = 0;
    runner.line_no_ = &line_no;
    std::string text;
    try {
        while (std::getline(script, text)) {
            ++line_no;
            runner.line(text, script);
        }
        // Reached only when every line succeeded, so a failing script gets no tail.
        runner.finish();
    } catch (const Failure& f) {
        // stdout is flushed first, so the error follows every effect already printed.
        std::fflush(stdout);
        std::fprintf(stderr, "padlark-replay: line %d: %s\n", line_no, f.message.c_str());
        return 2;
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace padlark::replay
