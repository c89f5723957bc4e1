// padlark-host-remote: an emulated remote and Padlark's remote path in one process, for a machine
// without /dev/uhid, so that a capture's timing through Padlark can be measured on the host the
// way the guest measures it through the kernel.
//
// A socket pair stands in for the remote's hidraw node: Padlark's hidraw source finds it through
// its device directory and opens it through its node access (both implemented here over the pair,
// with the report descriptor the emulated remote declares), so the real report decoder, engine
// and X posting do the work. The engine runs with the settings a new settings file has, on Qt's
// event loop as in the application, and posts to $DISPLAY. A player thread writes the captures'
// reports into the other end with their timing. What happens is printed as the emulator prints
// it, "MS WHAT ...", MS the monotonic clock in milliseconds (shared with the X recorder):
// "set-report HEX" for the enable report, "play FILE N reports" before each capture, "sent HEX"
// for each report, "played" after each capture.
//
//   padlark-host-remote --product PID [--gap MS] FILE...
//
// The captures are played one after the other, MS (default 500) apart, starting one second after
// the enable report; the program ends one second after the last.
#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>

#include "engine/padlark_engine.h"
#include "platform/linux/device_directory.h"
#include "platform/linux/hid_descriptor.h"
#include "platform/linux/remote_source.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/remote_table.h"
#include "settings/config_format.h"
#include "settings/remote_models.h"
#include "tests/system/remote_emulator/capture_file.h"
#include "tests/system/remote_emulator/emulated_remote.h"
#include "tests/system/remote_emulator/play_log.h"

namespace {

using namespace padlark::platform;
using namespace padlark::platform::linux_os;

using padlark::system_test::hex;
using padlark::system_test::now_ms;

void say(const std::string& what) {
    std::printf("%.3f %s\n", now_ms(), what.c_str());
    std::fflush(stdout);
}

constexpr std::uint64_t kDevnum = 1;

// The one remote node there is: present from the start, never going away.
class OneNodeDirectory final : public DeviceDirectory {
public:
    OneNodeDirectory(const RemoteModel& model, const std::vector<std::uint8_t>& descriptor) {
        node_.kind = NodeKind::Hidraw;
        std::snprintf(node_.devnode, sizeof node_.devnode, "socketpair:%d", model.product);
        node_.devnum = kDevnum;
        node_.vendor = RemoteSource::kVendor;
        node_.product = model.product;
        CollectionUsage found[NodeInfo::kMaxCollections];
        const int count = top_level_collections(descriptor.data(), descriptor.size(), found, NodeInfo::kMaxCollections);
        for (int i = 0; i < count && i < NodeInfo::kMaxCollections; ++i) {
            node_.collection_page[i] = found[i].page;
            node_.collection_usage[i] = found[i].usage;
        }
        node_.collections = count < NodeInfo::kMaxCollections ? count : NodeInfo::kMaxCollections;
    }
    bool available() override { return true; }
    int list(NodeKind kind, std::int32_t vendor, NodeInfo* out, int cap) override {
        if (kind != NodeKind::Hidraw || vendor != node_.vendor || cap < 1) return 0;
        out[0] = node_;
        return 1;
    }
    int monitor_fd() override { return -1; }
    bool next_change(NodeChange*) override { return false; }

private:
    NodeInfo node_;
};

// The one node is hidraw: no evdev node is ever listed, so none is opened.
class NoEvdevAccess final : public EvdevAccess {
public:
    int open(const NodeInfo&, EvdevCaps*) override { return -ENODEV; }
    int grab(int, bool) override { return ENODEV; }
    bool read_slots(int, const EvdevCaps&, SlotSnapshot*) override { return false; }
    bool read_keys(int, std::uint8_t*, int) override { return false; }
    void close(int) override {}
};

// Opening the node makes a socket pair (packets keep each report whole, as hidraw's reads do):
// Padlark reads one end, the player writes the other.
class SocketPairAccess final : public HidrawAccess {
public:
    explicit SocketPairAccess(std::vector<std::uint8_t> descriptor) : descriptor_(std::move(descriptor)) {}
    ~SocketPairAccess() override {
        if (device_end_ >= 0) ::close(device_end_);
    }

    int open(const NodeInfo&) override {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -errno;
        // Padlark's end does not block, as the hidraw node is opened.
        if (::fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
            const int e = errno;
            ::close(ends[0]);
            ::close(ends[1]);
            return -e;
        }
        device_end_ = ends[1];
        return ends[0];
    }
    int set_feature(int, const std::uint8_t* bytes, std::size_t length) override {
        say("set-report " + hex(bytes, length));
        enabled_.store(true);
        return 0;
    }
    int report_descriptor(int, std::uint8_t* out, std::size_t cap) override {
        if (descriptor_.size() > cap) return -ENOSPC;
        std::memcpy(out, descriptor_.data(), descriptor_.size());
        return static_cast<int>(descriptor_.size());
    }
    void close(int fd) override { ::close(fd); }

    bool enabled() const { return enabled_.load(); }
    int device_end() const { return device_end_; }

private:
    std::vector<std::uint8_t> descriptor_;
    int device_end_ = -1;
    std::atomic<bool> enabled_{false};
};

}  // namespace

namespace {

struct Capture {
    std::string path;
    std::vector<padlark::system_test::CapturedReport> reports;
};

void sleep_until(double at_ms) {
    for (;;) {
        const double wait = at_ms - now_ms();
        if (wait <= 0) return;
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(wait * 1000.0)));
    }
}

// Plays the captures into the device end once the enable report has come; then asks the main
// loop to end. Returns false when a write failed.
bool play(const SocketPairAccess& access, const std::vector<Capture>& captures, double gap_ms) {
    const double limit = now_ms() + 30000.0;
    while (!access.enabled() && now_ms() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!access.enabled()) {
        say("error no enable report in 30 s");
        return false;
    }
    // Past the remote's wake-up, as the guest waits after the enable report.
    sleep_until(now_ms() + 1000.0);
    for (std::size_t c = 0; c < captures.size(); ++c) {
        if (c > 0) sleep_until(now_ms() + gap_ms);
        const Capture& capture = captures[c];
        say("play " + capture.path + " " + std::to_string(capture.reports.size()) + " reports");
        const double start = now_ms();
        const long first = capture.reports.empty() ? 0 : capture.reports.front().ms;
        for (const auto& report : capture.reports) {
            sleep_until(start + static_cast<double>(report.ms - first));
            const ssize_t n = ::send(access.device_end(), report.bytes.data(), report.bytes.size(), MSG_NOSIGNAL);
            if (n != static_cast<ssize_t>(report.bytes.size())) {
                say(std::string("error sending a report: ") + (n < 0 ? std::strerror(errno) : "short write"));
                return false;
            }
            say("sent " + hex(report.bytes.data(), report.bytes.size()));
        }
        say("played");
    }
    sleep_until(now_ms() + 1000.0);
    return true;
}

// The settings a new settings file has, for every model: what the application starts with.
bool write_default_settings(const std::string& path) {
    std::map<int, padlark::settings::Profile> profiles;
    for (int pid : padlark::settings::knownRemotes) profiles[pid] = padlark::settings::defaultSettings(pid);
    std::ofstream out(path);
    out << padlark::settings::configText(profiles, {});
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    int product = 0;
    double gap_ms = 500;
    std::vector<Capture> captures;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--product" && i + 1 < argc) {
            product = std::atoi(argv[++i]);
        } else if (a == "--gap" && i + 1 < argc) {
            gap_ms = std::atof(argv[++i]);
        } else if (!a.empty() && a[0] != '-') {
            captures.push_back(Capture{a, {}});
        } else {
            std::fprintf(stderr, "usage: padlark-host-remote --product PID [--gap MS] FILE...\n");
            return 2;
        }
    }
    const RemoteModel* model = remote_table().find(product);
    if (!model) {
        std::fprintf(stderr, "padlark-host-remote: product %d is not in the remote table\n", product);
        return 2;
    }
    if (captures.empty() || gap_ms < 0) {
        std::fprintf(stderr, "usage: padlark-host-remote --product PID [--gap MS] FILE...\n");
        return 2;
    }
    for (Capture& capture : captures) {
        std::ifstream in(capture.path);
        std::string error;
        if (!in || !padlark::system_test::read_capture(in, product, &capture.reports, &error)) {
            std::fprintf(stderr, "padlark-host-remote: %s: %s\n", capture.path.c_str(),
                         in ? error.c_str() : std::strerror(errno));
            return 1;
        }
    }

    QCoreApplication app(argc, argv);
    padlark::platform::qt::QtMainQueue queue;
    X11Connection x;
    if (!x.ok()) {
        std::fprintf(stderr, "padlark-host-remote: cannot open the X display\n");
        return 1;
    }
    X11Desktop desktop(x, &queue);
    X11Workspace workspace(x);
    const std::vector<std::uint8_t> descriptor = padlark::system_test::report_descriptor(*model);
    OneNodeDirectory directory(*model, descriptor);
    SocketPairAccess access(descriptor);
    NoEvdevAccess no_evdev;
    RemoteSource remotes(directory, no_evdev, access, queue);

    Platform p;
    p.clock = &queue;
    p.queue = &queue;
    p.desktop = &desktop;
    p.workspace = &workspace;
    p.touch = &remotes;
    p.buttons = &remotes;
    install(p);

    char settings[] = "/tmp/padlark-host-remote-XXXXXX";
    const int fd = ::mkstemp(settings);
    if (fd < 0) {
        std::fprintf(stderr, "padlark-host-remote: cannot make a settings file: %s\n", std::strerror(errno));
        return 1;
    }
    ::close(fd);
    if (std::getenv("PADLARK_DEBUG")) padlark_engine_set_debug(1);
    const bool started = write_default_settings(settings) && padlark_engine_start(settings) == 0;
    ::unlink(settings);
    if (!started) {
        std::fprintf(stderr, "padlark-host-remote: the engine did not start\n");
        return 1;
    }
    say("connected " + std::to_string(product) + " descriptor " + hex(descriptor.data(), descriptor.size()));

    bool played = false;
    std::thread player([&] {
        played = play(access, captures, gap_ms);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    player.join();
    return played ? 0 : 1;
}
