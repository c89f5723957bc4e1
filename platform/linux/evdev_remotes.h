// The remotes' touch surfaces and buttons through evdev.
//
// Nodes of vendor 76 are found through the device directory; its monitor makes arrivals and
// removals known at once, and list() re-reads the directory as a safety net. A node is opened
// only while its surface is started or its buttons are taken, and everything it sends is read
// on the main thread through the main queue's fd watch.
//
// A surface that goes away mid-touch gets a final frame without contacts (the finger lifts);
// buttons that go away mid-press are released before their device is reported removed.
#pragma once

#include <cstdint>

#include "platform/linux/button_decoder.h"
#include "platform/linux/device_directory.h"
#include "platform/linux/evdev_access.h"
#include "platform/linux/touch_decoder.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {

class EvdevRemotes final : public TouchSource, public ButtonSource {
public:
    static constexpr std::int32_t kVendor = 76;

    EvdevRemotes(DeviceDirectory& directory, EvdevAccess& access, MainQueue& queue);
    ~EvdevRemotes() override;
    EvdevRemotes(const EvdevRemotes&) = delete;
    EvdevRemotes& operator=(const EvdevRemotes&) = delete;

    // TouchSource: the multitouch nodes of vendor 76. Handles and ids are never reused, so a
    // remote that comes back is a new device.
    bool available() override;
    int list(TouchDeviceInfo* out, int cap) override;
    bool start(DeviceHandle device, ContactListener* listener) override;
    void stop(DeviceHandle device) override;

    // ButtonSource: the nodes with keys of vendor 76 and these products, grabbed. Returns 0, or
    // the errno of the first node that could not be opened or grabbed.
    int open(const std::int32_t* product_ids, int count, ButtonListener* listener) override;
    int close() override;

    // Runs when a touch surface comes or goes, so its owner can rescan at once.
    void set_change_hook(Task task) override { touch_hook_ = task; }
    // Runs when the directory's monitor reports hidraw nodes coming or going (another source
    // reads those; the monitor is one queue, read here).
    void set_hidraw_hook(Task task) { hidraw_hook_ = task; }
    // Whether a present node of this product has a multitouch surface (touch) or keys.
    bool has_touch(std::int32_t product) const;
    bool has_keys(std::int32_t product) const;
    bool notices_changes() override { return monitor_watch_ != 0; }  // the udev monitor
    // Reads the directory again and takes in what changed.
    void refresh();
    // Takes in the directory's pending changes (what the monitor's fd watch runs).
    void process_changes();

    // For tests: the handle of the present node with this device number (0 when none), and
    // whether a node is open and grabbed.
    DeviceHandle handle_of(std::uint64_t devnum) const;
    bool is_open(DeviceHandle handle) const;
    bool is_grabbed(DeviceHandle handle) const;

private:
    static constexpr int kMaxNodes = 16;
    static constexpr int kMaxProducts = 16;
    static constexpr int kReadBatch = 64;

    struct Node {
        bool used = false;
        NodeInfo info;
        DeviceHandle handle = 0;
        int fd = -1;
        TimerId watch = 0;
        EvdevCaps caps;
        TouchDecoder touch;
        ButtonDecoder buttons;
        ContactListener* listener = nullptr;  // set while the surface is started
        bool buttons_on = false;               // taken and announced to the button listener
        bool grabbed = false;
    };

    Node* find(DeviceHandle handle);
    const Node* find(DeviceHandle handle) const;
    Node* find_devnum(std::uint64_t devnum);
    bool matches(std::int32_t product) const;
    bool wants_buttons(const Node& n) const;

    void add_node(const NodeInfo& info);
    void remove_node(Node& n);
    int ensure_open(Node& n);
    void maybe_close(Node& n);
    int update_grab(Node& n);
    int take_buttons(Node& n);

    void read_node(Node& n);
    bool still(const Node& n, DeviceHandle handle, int fd) const;
    void deliver_frame(Node& n);
    void deliver_button(Node& n, const ButtonChange& change);
    void notify_touch_change();

    static void on_readable(void* self, std::uint64_t handle);
    static void on_monitor(void* self, std::uint64_t);

    DeviceDirectory& directory_;
    EvdevAccess& access_;
    MainQueue& queue_;
    Node nodes_[kMaxNodes];
    DeviceHandle next_handle_ = 1;
    TimerId monitor_watch_ = 0;
    Task touch_hook_;
    Task hidraw_hook_;

    bool buttons_open_ = false;
    ButtonListener* button_listener_ = nullptr;
    std::int32_t products_[kMaxProducts] = {};
    int product_count_ = 0;

};

}  // namespace padlark::platform::linux_os
