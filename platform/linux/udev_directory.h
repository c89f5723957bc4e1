// The device directory over libudev: input and hidraw nodes with their ids and capabilities,
// and a monitor that sees nodes come and go as udev finishes with them.
#pragma once

#include "platform/linux/device_directory.h"

struct udev;
struct udev_device;
struct udev_monitor;

namespace padlark::platform::linux_os {

class UdevDirectory final : public DeviceDirectory {
public:
    UdevDirectory();
    ~UdevDirectory() override;
    UdevDirectory(const UdevDirectory&) = delete;
    UdevDirectory& operator=(const UdevDirectory&) = delete;

    bool available() override { return udev_ != nullptr; }
    int list(NodeKind kind, std::int32_t vendor, NodeInfo* out, int cap) override;
    int monitor_fd() override;
    bool next_change(NodeChange* out) override;

private:
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

// Whether bit `bit` is set in a sysfs capability bitmap ("120013 0 ..." - hexadecimal words of
// the kernel's long, most significant first).
bool capability_bit(const char* bitmap, unsigned bit);
// Parses a hid device's HID_ID ("0005:0000004C:0000026D") into vendor and product.
bool parse_hid_id(const char* text, std::int32_t* vendor, std::int32_t* product);

}  // namespace padlark::platform::linux_os
