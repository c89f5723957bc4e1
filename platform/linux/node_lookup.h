// Look-ups in a device source's fixed node table (the evdev and the hidraw remotes keep the same
// shape of slot: `used`, `handle` and the node's `info.devnum`).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace padlark::platform::linux_os {

// The used slot with this handle; nullptr for handle 0 or none.
template <typename Node, int N>
Node* node_by_handle(Node (&nodes)[N], DeviceHandle handle) {
    if (handle == 0) return nullptr;
    for (Node& n : nodes)
        if (n.used && n.handle == handle) return &n;
    return nullptr;
}

// The used slot of the node with this device number; nullptr when none.
template <typename Node, int N>
Node* node_by_devnum(Node (&nodes)[N], std::uint64_t devnum) {
    for (Node& n : nodes)
        if (n.used && n.info.devnum == devnum) return &n;
    return nullptr;
}

}  // namespace padlark::platform::linux_os
