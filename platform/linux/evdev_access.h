// Opening evdev nodes and the few requests made of them besides reading, behind an interface
// so that tests and benchmarks can put a pipe of recorded events in a device's place.
#pragma once

#include <cstdint>

#include "platform/linux/device_directory.h"

namespace padlark::platform::linux_os {

struct AxisRange {
    bool present = false;
    int minimum = 0;
    int maximum = 0;
    int resolution = 0;  // units per millimetre; 0 when the device does not say
};

struct EvdevCaps {
    int slots = 0;  // multitouch slots; 0 for a device without them
    AxisRange x, y, touch_major, pressure;
};

// The multitouch state of every slot, as read back from the device after events were lost.
struct SlotSnapshot {
    static constexpr int kMaxSlots = 16;
    int current_slot = 0;
    int count = 0;
    std::int32_t tracking_id[kMaxSlots] = {};
    std::int32_t x[kMaxSlots] = {};
    std::int32_t y[kMaxSlots] = {};
    std::int32_t touch_major[kMaxSlots] = {};
    std::int32_t pressure[kMaxSlots] = {};
};

class EvdevAccess {
public:
    virtual ~EvdevAccess() = default;
    // Opens the node for non-blocking reads of struct input_event and describes it. Returns the
    // descriptor, or -errno.
    virtual int open(const NodeInfo& node, EvdevCaps* caps) = 0;
    // Takes the device for this process alone (on) or gives it back. Returns 0 or an errno.
    virtual int grab(int fd, bool on) = 0;
    // Reads the current multitouch state; false when the device cannot tell.
    virtual bool read_slots(int fd, const EvdevCaps& caps, SlotSnapshot* out) = 0;
    // Reads which key codes are down into a bitmap of KEY_CNT bits; false when it cannot.
    virtual bool read_keys(int fd, std::uint8_t* bits, int bytes) = 0;
    virtual void close(int fd) = 0;
};

}  // namespace padlark::platform::linux_os
