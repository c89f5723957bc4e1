// The remotes' touch surfaces and vendor buttons through hidraw.
//
// A remote's hidraw node (vendor 76, a product in the remote-model table) is opened when it
// is found: its enable reports are sent at once (again after every reconnect, which brings a new
// node), and its reports are read on the main queue and decoded by the table's row. Frames go
// to a started surface's listener; button bits become the HID usages the engine knows, for the
// products whose buttons the owner says do not come through evdev.
//
// While a finger rests, its frame is delivered again so that a quiet remote is not taken for a
// lifted finger; a node that goes away mid-touch lifts it, and mid-press releases the buttons.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/device_directory.h"
#include "platform/linux/hid_report_decoder.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {

// Opening hidraw nodes and sending feature reports; the real form uses open(2) and ioctl(2).
class HidrawAccess {
public:
    virtual ~HidrawAccess() = default;
    // Opens the node for reading and writing without blocking: a descriptor, or -errno.
    virtual int open(const NodeInfo& node) = 0;
    // Sends a feature report whose first byte is its id: 0, or an errno value.
    virtual int set_feature(int fd, const std::uint8_t* bytes, std::size_t length) = 0;
    virtual void close(int fd) = 0;
};

class SystemHidrawAccess final : public HidrawAccess {
public:
    int open(const NodeInfo& node) override;
    int set_feature(int fd, const std::uint8_t* bytes, std::size_t length) override;
    void close(int fd) override;
};

class HidrawRemotes final : public TouchSource, public ButtonSource {
public:
    static constexpr std::int32_t kVendor = 76;
    static constexpr double kKeepAliveMs = 50;
    static constexpr double kKeepAliveLimitMs = 30000;
    static constexpr std::size_t kMaxReport = 4096;

    // Handles start at first_handle, so that they can share a space with another source's.
    HidrawRemotes(DeviceDirectory& directory, HidrawAccess& access, MainQueue& queue, Clock& clock,
                  DeviceHandle first_handle = 1);
    ~HidrawRemotes() override;
    HidrawRemotes(const HidrawRemotes&) = delete;
    HidrawRemotes& operator=(const HidrawRemotes&) = delete;

    // TouchSource: the nodes whose model has a touch layout.
    bool available() override { return directory_.available(); }
    int list(TouchDeviceInfo* out, int cap) override;
    bool start(DeviceHandle device, ContactListener* listener) override;
    void stop(DeviceHandle device) override;
    void set_change_hook(Task task) override { touch_hook_ = task; }

    // ButtonSource: the vendor bit fields of these products. Returns 0.
    int open(const std::int32_t* product_ids, int count, ButtonListener* listener) override;
    int close() override;

    // Asked at every button change: whether this product's buttons come through here (not
    // through evdev). Unset: always.
    void set_button_filter(bool (*uses_hidraw)(void* ctx, std::int32_t product), void* ctx) {
        filter_ = uses_hidraw;
        filter_ctx_ = ctx;
    }

    // Reads the directory again and takes in what changed. The owner calls it when the
    // directory's monitor reports hidraw nodes coming or going (list() does it as well).
    void refresh();

    // One report of a node, as read from it (the fd watch calls this; so do replays).
    void feed(DeviceHandle handle, const std::uint8_t* report, std::size_t length);

    DeviceHandle handle_of(std::uint64_t devnum) const;
    bool owns(DeviceHandle handle) const;
    // The report counts of a present node (nullptr when none).
    const ReportCounts* counts(DeviceHandle handle) const;

private:
    static constexpr int kMaxNodes = 16;
    static constexpr int kMaxProducts = 16;

    struct Node {
        bool used = false;
        NodeInfo info;
        DeviceHandle handle = 0;
        int fd = -1;
        TimerId watch = 0;
        HidReportDecoder decoder;
        bool touch = false;  // the model has a touch layout
        ContactListener* listener = nullptr;
        bool buttons_on = false;
        std::uint32_t delivered_buttons = 0;
        TimerId keepalive = 0;
        double last_report_ms = 0;
        double last_frame_ms = 0;
    };

    Node* find(DeviceHandle handle);
    const Node* find(DeviceHandle handle) const;
    Node* find_devnum(std::uint64_t devnum);
    bool wants_buttons(const Node& n) const;

    bool add_node(const NodeInfo& info);
    void remove_node(Node& n);
    void take_buttons(Node& n);
    void deliver_frame(Node& n);
    void deliver_buttons(Node& n, std::uint32_t bits);
    void read_node(Node& n);

    static void on_readable(void* self, std::uint64_t handle);
    static void on_keepalive(void* self, std::uint64_t handle);

    DeviceDirectory& directory_;
    HidrawAccess& access_;
    MainQueue& queue_;
    Clock& clock_;
    Node nodes_[kMaxNodes];
    DeviceHandle first_handle_;
    DeviceHandle next_handle_;
    Task touch_hook_;

    bool buttons_open_ = false;
    ButtonListener* button_listener_ = nullptr;
    std::int32_t products_[kMaxProducts] = {};
    int product_count_ = 0;
    bool (*filter_)(void*, std::int32_t) = nullptr;
    void* filter_ctx_ = nullptr;
};

}  // namespace padlark::platform::linux_os
