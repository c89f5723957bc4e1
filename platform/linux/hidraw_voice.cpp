/*
 * Finds the remotes' voice interfaces among the hidraw nodes in the device directory and sends
 * feature reports to them. Handles are device numbers, and each call lists the directory afresh
 * rather than keeping state. set_feature builds the id-prefixed buffer, resolves the handle to a
 * node, opens it for that one ioctl and closes it again.
 */
#include "platform/linux/hidraw_voice.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace padlark::platform::linux_os {

bool is_voice_interface(const NodeInfo& node) {
    if (node.kind != NodeKind::Hidraw || node.vendor != HidrawVoice::kVendor) return false;
    // collections is bounded by kMaxCollections too, so a larger count never reads past the
    // arrays.
    for (int i = 0; i < node.collections && i < NodeInfo::kMaxCollections; ++i)
        if (node.collection_page[i] == HidrawVoice::kUsagePage && node.collection_usage[i] == HidrawVoice::kUsage)
            return true;
    return false;
}

std::size_t feature_buffer(std::uint8_t report_id, const std::uint8_t* bytes, std::size_t length,
                           std::uint8_t* out, std::size_t cap) {
    if (!out || (length > 0 && !bytes)) return 0;
    // Bytes that already begin with report_id are sent unchanged: id 3 with {3, 9} gives {3, 9},
    // while {9} gives {3, 9}.
    if (length > 0 && bytes[0] == report_id) {
        if (length > cap) return 0;
        std::memcpy(out, bytes, length);
        return length;
    }
    // length 0 yields the single byte report_id, as long as cap is at least 1.
    if (length + 1 > cap) return 0;
    out[0] = report_id;
    if (length > 0) std::memcpy(out + 1, bytes, length);
    return length + 1;
}

int HidrawVoice::list(VoiceInterfaceInfo* out, int cap) {
    if (!out || cap <= 0) return 0;
    NodeInfo nodes[kMaxInterfaces];
    const int n = directory_.list(NodeKind::Hidraw, kVendor, nodes, kMaxInterfaces);
    int written = 0;
    for (int i = 0; i < n && written < cap; ++i) {
        if (!is_voice_interface(nodes[i])) continue;
        // The devnum becomes the handle that find() later compares against.
        out[written].handle = nodes[i].devnum;
        out[written].product_id = nodes[i].product;
        ++written;
    }
    return written;
}

bool HidrawVoice::find(DeviceHandle device, NodeInfo* out) {
    NodeInfo nodes[kMaxInterfaces];
    const int n = directory_.list(NodeKind::Hidraw, kVendor, nodes, kMaxInterfaces);
    for (int i = 0; i < n; ++i) {
        if (nodes[i].devnum == device && is_voice_interface(nodes[i])) {
            *out = nodes[i];
            return true;
        }
    }
    return false;
}

int HidrawVoice::set_feature(DeviceHandle device, std::uint8_t report_id, const std::uint8_t* bytes,
                             std::size_t length) {
    std::uint8_t buffer[256];
    const std::size_t size = feature_buffer(report_id, bytes, length, buffer, sizeof buffer);
    // An empty result only means the data did not fit or was null, since a fitting buffer is at
    // least one byte.
    if (size == 0) return EINVAL;
    NodeInfo node;
    // Handle 0 is refused without listing the directory.
    if (device == 0 || !find(device, &node)) return ENODEV;
    // Opened blocking for the single ioctl and closed right after, so no descriptor is held
    // between calls.
    const int fd = ::open(node.devnode, O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno;
    int status = 0;
    if (ioctl(fd, HIDIOCSFEATURE(size), buffer) < 0) status = errno;
    ::close(fd);
    return status;
}

}  // namespace padlark::platform::linux_os
