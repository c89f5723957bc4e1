/*
 * Implements the hidraw access interface with direct system calls. open(2) opens the node's device
 * path, HIDIOCSFEATURE sends feature reports, and HIDIOCGRDESCSIZE followed by HIDIOCGRDESC reads
 * the report descriptor. Failures come back as a negative errno from open and the descriptor read,
 * and as a positive errno from feature reports.
 */
#include "platform/linux/hidraw_access.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace padlark::platform::linux_os {

int SystemHidrawAccess::open(const NodeInfo& node) {
    const int fd = ::open(node.devnode, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

int SystemHidrawAccess::set_feature(int fd, const std::uint8_t* bytes, std::size_t length) {
    std::uint8_t buffer[256];
    // Null data, an empty report or one over 256 bytes is refused with EINVAL before any ioctl.
    if (!bytes || length == 0 || length > sizeof buffer) return EINVAL;
    std::memcpy(buffer, bytes, length);
    return ioctl(fd, HIDIOCSFEATURE(length), buffer) < 0 ? errno : 0;
}

int SystemHidrawAccess::report_descriptor(int fd, std::uint8_t* out, std::size_t cap) {
    int size = 0;
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) return -errno;
    hidraw_report_descriptor descriptor{};
    // The kernel's size is clamped into 0..HID_MAX_DESCRIPTOR_SIZE, so HIDIOCGRDESC never writes
    // more than the fixed value array holds.
    descriptor.size = static_cast<std::uint32_t>(std::clamp(size, 0, HID_MAX_DESCRIPTOR_SIZE));
    if (ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return -errno;
    // A descriptor longer than cap is cut to cap bytes, and the return value is the count actually
    // copied.
    const std::size_t n = std::min<std::size_t>(descriptor.size, cap);
    std::memcpy(out, descriptor.value, n);
    return static_cast<int>(n);
}

void SystemHidrawAccess::close(int fd) { ::close(fd); }

}  // namespace padlark::platform::linux_os
