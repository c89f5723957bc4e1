// Opening evdev nodes on the real system: libevdev for the description and the grab, the evdev
// requests for the state.
#pragma once

#include <cstdint>

#include "platform/linux/evdev_access.h"

struct libevdev;

namespace padlark::platform::linux_os {

class LibevdevAccess final : public EvdevAccess {
public:
    ~LibevdevAccess() override;
    int open(const NodeInfo& node, EvdevCaps* caps) override;
    int grab(int fd, bool on) override;
    bool read_slots(int fd, const EvdevCaps& caps, SlotSnapshot* out) override;
    bool read_keys(int fd, std::uint8_t* bits, int bytes) override;
    void close(int fd) override;

private:
    static constexpr int kMaxOpen = 16;
    struct Open {
        int fd = -1;
        ::libevdev* dev = nullptr;
    };
    Open open_[kMaxOpen];
};

}  // namespace padlark::platform::linux_os
