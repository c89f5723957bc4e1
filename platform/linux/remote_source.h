// The remotes' touch surfaces and buttons: one source over every node of the vendor that the
// device directory shows, evdev input nodes and hidraw nodes alike, with one node table and one
// handle space. Handles are never reused, so a remote that comes back is a new device.
//
// Each node gets the decoder of its kind. An evdev node's multitouch slots become frames and its
// keys buttons; it is opened only while its surface is started or its buttons are taken. A
// hidraw node of a product in the remote-model table is opened when it is found: its enable
// reports are sent at once (again after every reconnect, which brings a new node), its report
// descriptor tells which report ids carry touches and buttons, and its reports are decoded by
// the table's row. Where the kernel gives a remote's surface or keys as evdev, those are used
// and the hidraw node's touches or buttons are not (serves_touch, serves_buttons decide that).
//
// One liveness rule: a frame for each report or packet the device sends and none of our own.
// Silence means the remote went to sleep or out of range, and the engine's watchdog alone lifts
// a silent finger. A node that goes away mid-touch lifts it at once, and mid-press releases its
// buttons before the device is reported removed.
//
// A hidraw report that carries both a frame and button bits reaches the engine in the device's
// order, the touch first: listeners may queue frames, so the button change is queued behind the
// frame (and later button changes behind it), never handed over ahead of it.
//
// Everything is read on the main thread through the main queue's fd watches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/button_decoder.h"
#include "platform/linux/device_directory.h"
#include "platform/linux/evdev_access.h"
#include "platform/linux/hid_report_decoder.h"
#include "platform/linux/hidraw_access.h"
#include "platform/linux/touch_decoder.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {

class RemoteSource final : public TouchSource, public ButtonSource {
public:
    static constexpr std::int32_t kVendor = 76;
    static constexpr std::size_t kMaxReport = 4096;

    // Handles count up from first_handle, so that they can share a space with another source's.
    RemoteSource(DeviceDirectory& directory, EvdevAccess& evdev, HidrawAccess& hidraw, MainQueue& queue,
                 DeviceHandle first_handle = 1);
    ~RemoteSource() override;
    RemoteSource(const RemoteSource&) = delete;
    RemoteSource& operator=(const RemoteSource&) = delete;

    // TouchSource: the surfaces this source serves.
    bool available() override { return directory_.available(); }
    int list(TouchDeviceInfo* out, int cap) override;
    bool start(DeviceHandle device, ContactListener* listener) override;
    void stop(DeviceHandle device) override;
    // Runs when a touch surface comes or goes, so its owner can rescan at once.
    void set_change_hook(Task task) override { touch_hook_ = task; }
    bool notices_changes() override { return monitor_watch_ != 0; }  // the udev monitor

    // ButtonSource: the buttons of these products, evdev key nodes grabbed. Returns 0, or the
    // errno of the first key node that could not be opened or grabbed.
    int open(const std::int32_t* product_ids, int count, ButtonListener* listener) override;
    int close() override;

    // Reads the directory again and takes in what changed (list() does it as well).
    void refresh();
    // Takes in the directory's pending changes (what the monitor's fd watch runs).
    void process_changes();
    // One report of a hidraw node, as read from it (the fd watch calls this; so do replays).
    void feed(DeviceHandle handle, const std::uint8_t* report, std::size_t length);

    // The handle of the present node with this device number (0 when none), whether a node is
    // open and grabbed, and a hidraw node's report counts (nullptr when none).
    DeviceHandle handle_of(std::uint64_t devnum) const;
    // Whether the handle is of this source's space (given out or still to be given out here).
    bool handle_is_ours(DeviceHandle handle) const { return handle >= first_handle_; }
    bool is_open(DeviceHandle handle) const;
    bool is_grabbed(DeviceHandle handle) const;
    const ReportCounts* counts(DeviceHandle handle) const;

private:
    static constexpr int kMaxNodes = 32;
    static constexpr int kMaxProducts = 16;
    static constexpr int kReadBatch = 64;

    struct Node {
        bool used = false;
        NodeInfo info;  // info.kind picks the decoder
        DeviceHandle handle = 0;
        int fd = -1;
        TimerId watch = 0;
        ContactListener* listener = nullptr;  // set while the surface is started
        bool buttons_on = false;               // taken and announced to the button listener
        // An evdev node.
        EvdevCaps caps;
        TouchDecoder touch;
        ButtonDecoder keys;
        bool grabbed = false;
        // A hidraw node.
        HidReportDecoder reports;
        bool hid_touch = false;            // the model has a touch layout
        std::uint32_t delivered_buttons = 0;
        std::uint32_t passed_buttons = 0;  // the decoder's bits last delivered or queued
        int queued_buttons = 0;            // button changes posted behind a frame, not yet delivered
    };

    Node* find(DeviceHandle handle);
    const Node* find(DeviceHandle handle) const;
    Node* find_devnum(NodeKind kind, std::uint64_t devnum);
    bool matches(std::int32_t product) const;
    bool has_surface(const Node& n) const;
    bool touching(const Node& n) const;
    const Contact* contacts(const Node& n) const;
    bool evdev_has(std::int32_t product, bool NodeInfo::*what) const;
    // The one place that says which node delivers a remote's touches and buttons.
    bool serves_touch(const Node& n) const;
    bool serves_buttons(const Node& n) const;
    bool wants_buttons(const Node& n) const;

    bool refresh_kind(NodeKind kind);
    bool add_node(const NodeInfo& info);
    bool add_hidraw(Node& slot, const NodeInfo& info);
    void remove_node(Node& n);
    void release_buttons(Node& n);

    int ensure_open(Node& n);
    void maybe_close(Node& n);
    int update_grab(Node& n);
    int take_buttons(Node& n);

    void read_evdev(Node& n);
    void read_hidraw(Node& n);
    void gone(Node& n);
    bool still(const Node& n, DeviceHandle handle, int fd) const;
    void deliver_frame(Node& n);
    void deliver_key(Node& n, const ButtonChange& change);
    void deliver_bits(Node& n, std::uint32_t bits);

    static void on_readable(void* self, std::uint64_t handle);
    static void on_monitor(void* self, std::uint64_t);
    static void on_buttons_due(void* self, std::uint64_t handle_and_bits);

    DeviceDirectory& directory_;
    EvdevAccess& evdev_;
    HidrawAccess& hidraw_;
    MainQueue& queue_;
    Node nodes_[kMaxNodes];
    DeviceHandle first_handle_;
    DeviceHandle next_handle_;
    TimerId monitor_watch_ = 0;
    Task touch_hook_;

    bool buttons_open_ = false;
    ButtonListener* button_listener_ = nullptr;
    std::int32_t products_[kMaxProducts] = {};
    int product_count_ = 0;
};

}  // namespace padlark::platform::linux_os
