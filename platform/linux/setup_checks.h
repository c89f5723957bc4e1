// Setup checks: whether this machine is ready for a remote, one check at a time, each with what
// was found in plain words and the command that fixes it.
//
// Shared by padlark-doctor (one printed line per check) and the settings window's General page
// ("Setup" section): plain C++ without widgets. Everything outside the process is reached
// through the seams below, so both the real system and test fakes can stand behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/device_directory.h"

namespace padlark::setup {

enum class CheckState : std::uint8_t { Ok, Problem };

struct CheckResult {
    std::string id;           // stable, e.g. "session", "bluetooth.controller", "remote.614.hidraw"
    std::string title;        // short, e.g. "Bluetooth controller"
    CheckState state = CheckState::Problem;
    std::string explanation;  // what was found, in plain words
    std::string fix;          // a command that fixes it; empty when OK or when no command can
};

bool all_ok(const std::vector<CheckResult>& results);

// ---- seams ----

enum class SessionKind : std::uint8_t { Unknown, X11, Wayland };

struct SessionInfo {
    SessionKind kind = SessionKind::Unknown;
    bool can_post = false;  // input events can be posted in this session
    std::string detail;     // what was looked at ("DISPLAY=:0, XTest present")
};

class SessionProbe {
public:
    virtual ~SessionProbe() = default;
    virtual SessionInfo session() = 0;
};

struct BluetoothDevice {
    std::string address;  // "AA:BB:CC:DD:EE:FF"
    std::string name;
    std::int32_t vendor = 0;   // from the device's modalias; 0 when unknown
    std::int32_t product = 0;
    bool paired = false;
    bool connected = false;
};

struct BluetoothState {
    bool service = false;     // BlueZ answers on the system bus
    bool controller = false;  // at least one adapter
    bool powered = false;     // ...and one of them is powered
    std::vector<BluetoothDevice> devices;
    std::string error;        // why the service could not be asked, when it could not
};

class BluetoothProbe {
public:
    virtual ~BluetoothProbe() = default;
    virtual BluetoothState state() = 0;
};

// Device nodes as this user sees them. The real form uses open(2), poll(2), read(2) and the
// hidraw ioctls.
class NodeProbe {
public:
    virtual ~NodeProbe() = default;
    // Opens a node without blocking, for reading (and writing when write is set): a
    // descriptor, or -errno.
    virtual int open_node(const char* devnode, bool write) = 0;
    // Sends a hidraw feature report (report id first): 0, or an errno value.
    virtual int set_feature(int fd, const std::uint8_t* bytes, std::size_t length) = 0;
    // Waits up to timeout_ms for one read: what was read (a hidraw report, or input events),
    // 0 on timeout, -errno on error.
    virtual int read_some(int fd, std::uint8_t* out, std::size_t cap, int timeout_ms) = 0;
    virtual void close(int fd) = 0;
};

// The voice helper's system service.
struct ServiceState {
    bool installed = false;
    bool enabled = false;
    bool running = false;
};

class ServiceProbe {
public:
    virtual ~ServiceProbe() = default;
    virtual ServiceState service(const std::string& unit) = 0;
};

class FileProbe {
public:
    virtual ~FileProbe() = default;
    virtual bool exists(const std::string& path) = 0;
};

class AudioProbe {
public:
    virtual ~AudioProbe() = default;
    // The sound server's default source; false when there is no server or no source.
    virtual bool default_source(std::string* name) = 0;
};

// Any seam left null skips the checks that need it.
struct Seams {
    platform::linux_os::DeviceDirectory* devices = nullptr;
    NodeProbe* nodes = nullptr;
    BluetoothProbe* bluetooth = nullptr;
    SessionProbe* session = nullptr;
    ServiceProbe* services = nullptr;
    FileProbe* files = nullptr;
    AudioProbe* audio = nullptr;
};

struct Options {
    // Checks that need the user (touch the pad, press a button) run only when this is set and
    // say so otherwise; the settings window leaves it off.
    bool interactive = false;
    int listen_ms = 6000;
    // Shown before an interactive check waits ("Touch the remote's pad now...").
    std::function<void(const std::string&)> prompt;
    std::string voice_helper_path;  // the installed helper program
    std::string voice_helper_unit = "quillmere.padlark.voicehelper.service";
    std::string speech_model_dir = "/usr/share/pocketsphinx/model/en-us";
};

// Runs every check in a fixed order: session, Bluetooth, each known remote (paired and
// connected, nodes present and readable, enable report, touch and buttons), voice.
std::vector<CheckResult> run_checks(const Seams& seams, const Options& options);

// The known remotes' device nodes (input and hidraw) as the directory lists them, and which of
// them this user may not open (the node access check, on its own, for callers that show it).
struct RemoteNodes {
    std::vector<std::string> nodes;
    std::vector<std::string> closed;
};
RemoteNodes remote_nodes(platform::linux_os::DeviceDirectory& devices, NodeProbe& probe);

// The single session check, kept apart so other session kinds can be added in one place.
CheckResult check_session(const SessionInfo& info);

// "OK    Bluetooth controller" / "PROBLEM  Bluetooth controller: ... Fix: ..." lines.
std::string format_result(const CheckResult& result);

}  // namespace padlark::setup
