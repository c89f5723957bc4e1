// What the remote backends need to know about device nodes, behind one small interface so that
// discovery and hot-plug can be exercised without devices. The real form reads udev.
#pragma once

#include <cstdint>

namespace padlark::platform::linux_os {

enum class NodeKind : std::uint8_t { Input, Hidraw };

struct NodeInfo {
    NodeKind kind = NodeKind::Input;
    char devnode[64] = {};     // "/dev/input/event7", "/dev/hidraw2"
    std::uint64_t devnum = 0;  // the node's device number: names it while it exists
    std::int32_t vendor = 0;
    std::int32_t product = 0;
    // Input nodes: what the device reports.
    bool multitouch = false;  // protocol B slots with positions
    bool keys = false;        // key or button codes other than the touch tools
    // Hidraw nodes: the usages of the device's top-level application collections.
    static constexpr int kMaxCollections = 4;
    std::uint32_t collection_page[kMaxCollections] = {};
    std::uint32_t collection_usage[kMaxCollections] = {};
    int collections = 0;
};

enum class NodeAction : std::uint8_t { Added, Removed };

struct NodeChange {
    NodeAction action = NodeAction::Added;
    NodeInfo node;  // for a removal only kind, devnode and devnum are certain
};

class DeviceDirectory {
public:
    virtual ~DeviceDirectory() = default;
    // Whether devices can be looked up at all.
    virtual bool available() = 0;
    // Fills out with up to cap present nodes of this kind and vendor; returns how many.
    virtual int list(NodeKind kind, std::int32_t vendor, NodeInfo* out, int cap) = 0;
    // A descriptor that becomes readable when nodes come or go; -1 when there is none.
    virtual int monitor_fd() = 0;
    // Takes the next pending change; false when there is none.
    virtual bool next_change(NodeChange* out) = 0;
};

}  // namespace padlark::platform::linux_os
