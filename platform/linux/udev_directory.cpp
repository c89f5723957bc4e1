/*
 * Reads udev's input and hidraw nodes into NodeInfo records, both for list() enumeration and for
 * monitor events in next_change(), sharing describe_input() and describe_hidraw() so the two paths
 * fill the same fields. Input nodes take vendor, product and capability bitmaps from their parent
 * input device; hidraw nodes take ids from the parent hid device's HID_ID and their top-level
 * collections from its report descriptor. The constructor opens the udev context and a netlink
 * monitor filtered to these two subsystems; a failed monitor still leaves enumeration usable.
 */
#include "platform/linux/udev_directory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <libudev.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include "platform/linux/hid_descriptor.h"

namespace padlark::platform::linux_os {

namespace {

// Bits per word of the sysfs bitmaps, which are printed as the kernel's long.
constexpr unsigned kLongBits = sizeof(long) * 8;

long hex_attr(udev_device* dev, const char* name) {
    const char* text = dev ? udev_device_get_sysattr_value(dev, name) : nullptr;
    // The attribute is hexadecimal text, e.g. "1a2b" gives 0x1a2b; a missing device or attribute
    // gives -1.
    return text ? std::strtol(text, nullptr, 16) : -1;
}

bool has_any_key(const char* bitmap) {
    // Touch surfaces announce their touch tools as keys; only other codes make a button device.
    for (unsigned code = 1; code < KEY_CNT; ++code) {
        // Codes from BTN_MISC up to KEY_OK are skipped, so a device announcing only those does not
        // count as having keys.
        if (code >= BTN_MISC && code < KEY_OK) continue;
        if (capability_bit(bitmap, code)) return true;
    }
    return false;
}

// Fills what an "add" or an enumerated node tells; false when it is not a node we look at.
bool describe_input(udev_device* dev, NodeInfo* out) {
    const char* sysname = udev_device_get_sysname(dev);
    const char* devnode = udev_device_get_devnode(dev);
    // Only eventN nodes with a device file are taken; other input nodes return false.
    if (!sysname || std::strncmp(sysname, "event", 5) != 0 || !devnode) return false;
    out->kind = NodeKind::Input;
    std::snprintf(out->devnode, sizeof out->devnode, "%s", devnode);
    out->devnum = udev_device_get_devnum(dev);
    udev_device* parent = udev_device_get_parent_with_subsystem_devtype(dev, "input", nullptr);
    out->vendor = static_cast<std::int32_t>(hex_attr(parent, "id/vendor"));
    out->product = static_cast<std::int32_t>(hex_attr(parent, "id/product"));
    const char* abs = parent ? udev_device_get_sysattr_value(parent, "capabilities/abs") : nullptr;
    const char* key = parent ? udev_device_get_sysattr_value(parent, "capabilities/key") : nullptr;
    // Multitouch needs slots and both position axes; a missing bitmap counts as false.
    out->multitouch = abs && capability_bit(abs, ABS_MT_SLOT) && capability_bit(abs, ABS_MT_POSITION_X) &&
                      capability_bit(abs, ABS_MT_POSITION_Y);
    out->keys = key && has_any_key(key);
    return true;
}

bool describe_hidraw(udev_device* dev, NodeInfo* out) {
    const char* devnode = udev_device_get_devnode(dev);
    if (!devnode) return false;
    out->kind = NodeKind::Hidraw;
    std::snprintf(out->devnode, sizeof out->devnode, "%s", devnode);
    out->devnum = udev_device_get_devnum(dev);
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
    // Without a hid parent the node is still reported, with vendor, product and collections left
    // as NodeInfo starts them.
    if (!hid) return true;
    const char* hid_id = udev_device_get_property_value(hid, "HID_ID");
    if (hid_id) parse_hid_id(hid_id, &out->vendor, &out->product);
    // The descriptor is binary, so it is read as a file rather than as a udev attribute.
    char path[512];
    std::snprintf(path, sizeof path, "%s/report_descriptor", udev_device_get_syspath(hid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    // One read of up to 4096 bytes; a longer descriptor is parsed only as far as that.
    std::uint8_t descriptor[4096];
    const ssize_t n = ::read(fd, descriptor, sizeof descriptor);
    ::close(fd);
    if (n <= 0) return true;
    CollectionUsage found[NodeInfo::kMaxCollections];
    int count = top_level_collections(descriptor, static_cast<std::size_t>(n), found, NodeInfo::kMaxCollections);
    // The parser's count is capped so the copy never runs past the arrays of NodeInfo.
    if (count > NodeInfo::kMaxCollections) count = NodeInfo::kMaxCollections;
    for (int i = 0; i < count; ++i) {
        out->collection_page[i] = found[i].page;
        out->collection_usage[i] = found[i].usage;
    }
    out->collections = count;
    return true;
}

const char* subsystem_of(NodeKind kind) { return kind == NodeKind::Input ? "input" : "hidraw"; }

}  // namespace

bool capability_bit(const char* bitmap, unsigned bit) {
    if (!bitmap) return false;
    // Words are written most significant first; count them, then find the one holding the bit.
    unsigned long words[32];
    int n = 0;
    const char* p = bitmap;
    while (*p && n < 32) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 16);
        if (end == p) break;
        words[n++] = value;
        p = end;
        while (*p == ' ') ++p;
    }
    const unsigned index = bit / kLongBits;
    if (index >= static_cast<unsigned>(n)) return false;
    // The last word holds the lowest bits: with a 64-bit long and "3 0", bit 64 reads words[0] = 3
    // and is set, while bit 1 reads words[1] = 0 and is clear.
    return (words[n - 1 - static_cast<int>(index)] >> (bit % kLongBits)) & 1UL;
}

bool parse_hid_id(const char* text, std::int32_t* vendor, std::int32_t* product) {
    unsigned bus = 0, v = 0, p = 0;
    // All three fields must parse; the bus is read and dropped.
    if (!text || std::sscanf(text, "%x:%x:%x", &bus, &v, &p) != 3) return false;
    *vendor = static_cast<std::int32_t>(v);
    *product = static_cast<std::int32_t>(p);
    return true;
}

UdevDirectory::UdevDirectory() {
    udev_ = udev_new();
    if (!udev_) return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) return;
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr);
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr);
    // If receiving can't be enabled the monitor is dropped, so monitor_fd() gives -1 and
    // next_change() false, while list() still works.
    if (udev_monitor_enable_receiving(monitor_) < 0) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
}

UdevDirectory::~UdevDirectory() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

int UdevDirectory::list(NodeKind kind, std::int32_t vendor, NodeInfo* out, int cap) {
    if (!udev_ || !out || cap <= 0) return 0;
    udev_enumerate* en = udev_enumerate_new(udev_);
    if (!en) return 0;
    udev_enumerate_add_match_subsystem(en, subsystem_of(kind));
    udev_enumerate_scan_devices(en);
    int n = 0;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en)) {
        // Stopping at cap leaves later matching nodes unreported; the count returned tells how
        // many were filled.
        if (n >= cap) break;
        udev_device* dev = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
        if (!dev) continue;
        NodeInfo info;
        const bool ok = kind == NodeKind::Input ? describe_input(dev, &info) : describe_hidraw(dev, &info);
        // Nodes that describe rejects and nodes of another vendor are skipped; an input node whose
        // id is unreadable has vendor -1.
        if (ok && info.vendor == vendor) out[n++] = info;
        udev_device_unref(dev);
    }
    udev_enumerate_unref(en);
    return n;
}

int UdevDirectory::monitor_fd() { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }

bool UdevDirectory::next_change(NodeChange* out) {
    if (!monitor_ || !out) return false;
    for (;;) {
        udev_device* dev = udev_monitor_receive_device(monitor_);
        // No device from the monitor ends the call with false; events that are neither add nor
        // remove, or whose node is not described, are consumed and skipped.
        if (!dev) return false;
        const char* action = udev_device_get_action(dev);
        const char* subsystem = udev_device_get_subsystem(dev);
        const bool added = action && std::strcmp(action, "add") == 0;
        const bool removed = action && std::strcmp(action, "remove") == 0;
        NodeChange change;
        bool ok = false;
        if ((added || removed) && subsystem) {
            change.action = added ? NodeAction::Added : NodeAction::Removed;
            if (std::strcmp(subsystem, "input") == 0)
                ok = describe_input(dev, &change.node);
            else if (std::strcmp(subsystem, "hidraw") == 0)
                ok = describe_hidraw(dev, &change.node);
        }
        udev_device_unref(dev);
        if (ok) {
            *out = change;
            return true;
        }
    }
}

}  // namespace padlark::platform::linux_os
