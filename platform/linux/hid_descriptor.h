// Reading a HID report descriptor for what its device is: the usage page and usage of each
// top-level application collection, the way the HID class names a device's kind; and the input
// reports it declares, by report id, with the size the device sends them in.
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

// One input report the descriptor declares. id 0: the descriptor numbers no reports (then hidraw
// hands reports over without an id byte).
struct InputReport {
    std::uint8_t id = 0;
    std::uint32_t bytes = 0;  // the payload after the id: every input field's bits, rounded up
    bool vendor = false;      // some field is on a vendor-defined usage page (0xFF00 and up)
};

// Writes up to cap input reports, each id once, in the order their first field appears, and
// returns how many there are in all. Feature and output reports are not counted. A malformed
// descriptor yields what was read before the fault.
int input_reports(const std::uint8_t* descriptor, std::size_t length, InputReport* out, int cap);

}  // namespace padlark::platform::linux_os
