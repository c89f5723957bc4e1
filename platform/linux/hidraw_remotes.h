// The remotes' touch surfaces and vendor buttons through hidraw.
//
// A remote's hidraw node (vendor 76, a product in the remote-model table) is opened when it
// is found: its enable reports are sent at once (again after every reconnect, which brings a new
// node), its report descriptor tells which report ids carry touches and buttons, and its reports
// are read on the main queue and decoded by the table's row. Frames go to a started surface's
// listener; button bits become the remote's buttons, for the products whose buttons
// the owner says do not come through evdev.
//
// One frame per touch report, nothing more: the remote keeps reporting while a finger rests on
// it, so silence means the remote went to sleep or out of range, and the engine's watchdog is
// the one rule that lifts a silent finger. A node that goes away mid-touch lifts it at once, and
// mid-press releases the buttons.
//
// A report that carries both a frame and button bits reaches the engine in the device's order,
// the touch first: listeners may queue frames, so the button change is queued behind the frame
// (and later button changes behind it), never handed over ahead of it.
#pragma once

#include <cerrno>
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
    // Copies the node's report descriptor into out: its length, or -errno (a node without one
    // says -ENOENT).
    virtual int report_descriptor(int fd, std::uint8_t* out, std::size_t cap) {
        (void)fd, (void)out, (void)cap;
        return -ENOENT;
    }
    virtual void close(int fd) = 0;
};

class SystemHidrawAccess final : public HidrawAccess {
public:
    int open(const NodeInfo& node) override;
    int set_feature(int fd, const std::uint8_t* bytes, std::size_t length) override;
    int report_descriptor(int fd, std::uint8_t* out, std::size_t cap) override;
    void close(int fd) override;
};

class HidrawRemotes final : public TouchSource, public ButtonSource {
public:
    static constexpr std::int32_t kVendor = 76;
    static constexpr std::size_t kMaxReport = 4096;

    // Handles start at first_handle, so that they can share a space with another source's.
    HidrawRemotes(DeviceDirectory& directory, HidrawAccess& access, MainQueue& queue, DeviceHandle first_handle = 1);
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
        std::uint32_t passed_buttons = 0;  // the decoder's bits last delivered or queued
        int queued_buttons = 0;            // button changes posted behind a frame, not yet delivered
    };

    Node* find(DeviceHandle handle);
    const Node* find(DeviceHandle handle) const;
    Node* find_devnum(std::uint64_t devnum);
    bool wants_buttons(const Node& n) const;

    bool add_node(const NodeInfo& info);
    void remove_node(Node& n);
    void take_buttons(Node& n);
    void deliver_buttons(Node& n, std::uint32_t bits);
    void read_node(Node& n);

    static void on_readable(void* self, std::uint64_t handle);
    static void on_buttons_due(void* self, std::uint64_t handle_and_bits);

    DeviceDirectory& directory_;
    HidrawAccess& access_;
    MainQueue& queue_;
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
