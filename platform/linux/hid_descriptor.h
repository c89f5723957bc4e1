// Reading a HID report descriptor for what its device is: the usage page and usage of each
// top-level application collection, the way the HID class names a device's kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace padlark::platform::linux_os {

struct CollectionUsage {
    std::uint32_t page = 0;
    std::uint32_t usage = 0;
};

// Writes up to cap top-level application collections in descriptor order and returns how many
// there are in all. A malformed descriptor yields what was read before the fault.
int top_level_collections(const std::uint8_t* descriptor, std::size_t length, CollectionUsage* out, int cap);

}  // namespace padlark::platform::linux_os
