// One touch and button source over two: the evdev remotes (or, in replays, simulated ones) and
// the hidraw remotes. A remote whose touch surface has an evdev multitouch node is read there
// and its hidraw surface is not offered; its buttons come from hidraw's bit field only while no
// evdev node carries its keys.
#pragma once

#include <cstdint>

#include "platform/linux/hidraw_remotes.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {

// What the primary source covers for a product.
class PrimaryCoverage {
public:
    virtual ~PrimaryCoverage() = default;
    virtual bool has_touch(std::int32_t product) = 0;
    virtual bool has_keys(std::int32_t product) = 0;
};

class RemoteInputs final : public TouchSource, public ButtonSource {
public:
    // hid's handles must not overlap the primary's (give it a first handle far above them).
    RemoteInputs(TouchSource& touch, ButtonSource& buttons, PrimaryCoverage& coverage, HidrawRemotes& hid);

    bool available() override;
    int list(TouchDeviceInfo* out, int cap) override;
    bool start(DeviceHandle device, ContactListener* listener) override;
    void stop(DeviceHandle device) override;
    void set_change_hook(Task on_change) override;
    // The primary's udev monitor also reports the hidraw nodes, so it speaks for both.
    bool notices_changes() override { return touch_.notices_changes(); }

    int open(const std::int32_t* product_ids, int count, ButtonListener* listener) override;
    int close() override;

private:
    static bool hid_buttons(void* self, std::int32_t product);

    TouchSource& touch_;
    ButtonSource& buttons_;
    PrimaryCoverage& coverage_;
    HidrawRemotes& hid_;
};

}  // namespace padlark::platform::linux_os
