// Stand-ins for udev and for device nodes: a directory the test fills by hand, whose monitor is
// a pipe, and "devices" that are pipes the test writes recorded events into.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include <linux/input.h>

#include "platform/linux/device_directory.h"
#include "platform/linux/evdev_access.h"
#include "platform/linux/hidraw_access.h"
#include "platform/platform.h"

namespace padlark::testing {

using platform::linux_os::EvdevAccess;
using platform::linux_os::EvdevCaps;
using platform::linux_os::HidrawAccess;
using platform::linux_os::NodeInfo;
using platform::linux_os::NodeKind;
using platform::linux_os::SlotSnapshot;

// " x,y" for each contact of a frame, two decimals each.
std::string contacts_text(const platform::Contact* contacts, int count);

// Every button event a source hands over, one line each ("added 788", "788 menu=1").
struct ButtonLog final : platform::ButtonListener {
    void on_button_device_added(platform::DeviceHandle, std::int32_t pid) override;
    void on_button_device_removed(platform::DeviceHandle, std::int32_t pid) override;
    void on_button(platform::DeviceHandle, std::int32_t pid, platform::RemoteButton button, bool down) override;
    std::vector<std::string> lines;
};

NodeInfo input_node(std::uint64_t devnum, std::int32_t vendor, std::int32_t product, bool multitouch, bool keys);
// A hidraw node "/dev/hidrawN" of a remote.
NodeInfo hidraw_node(std::uint64_t devnum, std::int32_t vendor, std::int32_t product);

class FakeDirectory final : public platform::linux_os::DeviceDirectory {
public:
    FakeDirectory();
    ~FakeDirectory() override;

    bool available() override { return true; }
    int list(NodeKind kind, std::int32_t vendor, NodeInfo* out, int cap) override;
    int monitor_fd() override { return with_monitor ? pipe_[0] : -1; }
    bool next_change(platform::linux_os::NodeChange* out) override;

    // Present from the start, without a change notice.
    void put(const NodeInfo& node) { nodes_.push_back(node); }
    // Arrives or leaves, with a change notice on the monitor.
    void plug(const NodeInfo& node);
    void unplug(std::uint64_t devnum);
    // Leaves without a notice (a lost udev event).
    void vanish(std::uint64_t devnum);

    bool with_monitor = true;
    int lists = 0;

private:
    std::vector<NodeInfo> nodes_;
    std::deque<platform::linux_os::NodeChange> changes_;
    int pipe_[2] = {-1, -1};
};

// Opening a node gives the read end of a pipe; the test writes events into the other end.
class PipeAccess final : public EvdevAccess {
public:
    ~PipeAccess() override;
    int open(const NodeInfo& node, EvdevCaps* caps) override;
    int grab(int fd, bool on) override;
    bool read_slots(int fd, const EvdevCaps& caps, SlotSnapshot* out) override;
    bool read_keys(int fd, std::uint8_t* bits, int bytes) override;
    void close(int fd) override;

    // Writes events to the device's pipe; false when the node is not open.
    bool send(std::uint64_t devnum, const std::vector<input_event>& events);
    // Closes the writing end: the reader sees the end of the stream, as when a device dies.
    void hang_up(std::uint64_t devnum);
    bool is_open(std::uint64_t devnum) const { return opened_.count(devnum) > 0; }
    bool grabbed(std::uint64_t devnum) const;

    std::map<std::uint64_t, EvdevCaps> caps;       // by devnum; default: touch_caps()
    std::map<std::uint64_t, int> grab_error;        // grab fails with this errno
    std::map<std::uint64_t, SlotSnapshot> slots;    // what read_slots tells
    std::map<std::uint64_t, std::vector<int>> keys_down;  // what read_keys tells
    int opens = 0;

private:
    struct Open {
        int read_fd = -1;
        int write_fd = -1;
        bool grabbed = false;
    };
    std::uint64_t devnum_of(int fd) const;
    std::map<std::uint64_t, Open> opened_;
};

// Opening a hidraw node gives one end of a packet socket pair; the test writes reports into the
// other end (one write, one report, as hidraw reads them).
class PipeHidraw final : public HidrawAccess {
public:
    ~PipeHidraw() override;
    int open(const NodeInfo& node) override;
    int set_feature(int fd, const std::uint8_t* bytes, std::size_t length) override;
    void close(int fd) override;
    bool send(std::uint64_t devnum, const std::vector<std::uint8_t>& report);
    void hang_up(std::uint64_t devnum);
    bool is_open(std::uint64_t devnum) const { return open_.count(devnum) > 0; }

    std::map<std::uint64_t, int> refuse;  // devnum -> errno open() answers
    int feature_status = 0;
    std::vector<std::string> features;  // "DEVNUM: HEX ..." for each feature report sent

private:
    std::uint64_t devnum_of(int fd) const;
    std::map<std::uint64_t, std::pair<int, int>> open_;
};

// A four-slot surface 1000 x 1000 units at 10 units/mm with contact sizes.
EvdevCaps touch_caps();

// Events from a compact script: "slot 0; id 5; x 100; y 200; major 80; pressure 9; syn;
// dropped; scan 0xc00cd; key 164 1" (statements separated by ';' or new lines).
std::vector<input_event> events(const std::string& script);

}  // namespace padlark::testing
