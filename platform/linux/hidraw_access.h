// Opening hidraw nodes and sending feature reports; the real form uses open(2) and ioctl(2).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/linux/device_directory.h"

namespace padlark::platform::linux_os {

class HidrawAccess {
public:
    virtual ~HidrawAccess() = default;
    // Opens the node for reading and writing without blocking: a descriptor, or -errno.
    virtual int open(const NodeInfo& node) = 0;
    // Sends a feature report whose first byte is its id: 0, or an errno value.
    virtual int set_feature(int fd, const std::uint8_t* bytes, std::size_t length) = 0;
    // Copies the node's report descriptor into out: its length, or -errno (a node without one
    // says -ENOENT).
    virtual int report_descriptor(int fd, std::uint8_t* out, std::size_t cap) {
        (void)fd, (void)out, (void)cap;
        return -ENOENT;
    }
    virtual void close(int fd) = 0;
};

class SystemHidrawAccess final : public HidrawAccess {
public:
    int open(const NodeInfo& node) override;
    int set_feature(int fd, const std::uint8_t* bytes, std::size_t length) override;
    int report_descriptor(int fd, std::uint8_t* out, std::size_t cap) override;
    void close(int fd) override;
};

}  // namespace padlark::platform::linux_os
