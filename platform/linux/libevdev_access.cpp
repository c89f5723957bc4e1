/*
 * Keeps up to kMaxOpen evdev nodes open, each descriptor paired with the libevdev handle built
 * over it, in a fixed table where an fd of -1 marks a free entry. open fills an entry and can also
 * describe the device's multitouch slots and axes. grab and close find the entry by its
 * descriptor. read_slots and read_keys send evdev requests straight to the descriptor and ask the
 * kernel for its current state. The destructor closes every descriptor still listed.
 */
#include "platform/linux/libevdev_access.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace padlark::platform::linux_os {

namespace {

// When the device lacks this absolute axis, present is left at the type's default, so callers must
// test present before trusting the limits.
AxisRange axis(libevdev* dev, unsigned code) {
    AxisRange range;
    const input_absinfo* info = libevdev_get_abs_info(dev, code);
    if (!info) return range;
    range.present = true;
    range.minimum = info->minimum;
    range.maximum = info->maximum;
    range.resolution = info->resolution;
    return range;
}

// One EVIOCGMTSLOTS request: the code, then one value per slot.
bool read_slot_values(int fd, unsigned code, int slots, std::int32_t* out) {
    // The buffer always holds kMaxSlots values and the request states that size, so the kernel
    // fills at most that many. Value-initialisation leaves the unused values at zero.
    struct {
        std::uint32_t code;
        std::int32_t values[SlotSnapshot::kMaxSlots];
    } request{};
    request.code = code;
    if (ioctl(fd, EVIOCGMTSLOTS(sizeof request), &request) < 0) return false;
    // slots must not exceed kMaxSlots; open clamps the count it reports so that this copy stays
    // inside the buffer.
    std::memcpy(out, request.values, sizeof(std::int32_t) * static_cast<std::size_t>(slots));
    return true;
}

}  // namespace

LibevdevAccess::~LibevdevAccess() {
    for (Open& o : open_)
        if (o.fd >= 0) close(o.fd);
}

// A free entry is found before the node is opened, so a full table fails with -EMFILE without
// touching the device. Failures return a negative errno or libevdev's negative code. Success
// returns the descriptor, which the other methods use as the key.
int LibevdevAccess::open(const NodeInfo& node, EvdevCaps* caps) {
    Open* slot = nullptr;
    for (Open& o : open_)
        if (o.fd < 0 && !slot) slot = &o;
    if (!slot) return -EMFILE;
    const int fd = ::open(node.devnode, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -errno;
    libevdev* dev = nullptr;
    const int rc = libevdev_new_from_fd(fd, &dev);
    // The descriptor is closed on failure, so the entry stays free and nothing is left open.
    if (rc < 0) {
        ::close(fd);
        return rc;
    }
    if (caps) {
        *caps = EvdevCaps{};
        if (libevdev_has_event_code(dev, EV_ABS, ABS_MT_SLOT)) {
            const int slots = libevdev_get_num_slots(dev);
            // A negative count becomes 0 and a count above kMaxSlots is cut down to it. Without
            // ABS_MT_SLOT, slots keeps its EvdevCaps{} value.
            caps->slots = slots < 0 ? 0 : (slots > SlotSnapshot::kMaxSlots ? SlotSnapshot::kMaxSlots : slots);
        }
        caps->x = axis(dev, ABS_MT_POSITION_X);
        caps->y = axis(dev, ABS_MT_POSITION_Y);
        caps->touch_major = axis(dev, ABS_MT_TOUCH_MAJOR);
        caps->pressure = axis(dev, ABS_MT_PRESSURE);
    }
    // The entry is filled only after every step has succeeded.
    slot->fd = fd;
    slot->dev = dev;
    return fd;
}

int LibevdevAccess::grab(int fd, bool on) {
    for (Open& o : open_) {
        if (o.fd != fd) continue;
        const int rc = libevdev_grab(o.dev, on ? LIBEVDEV_GRAB : LIBEVDEV_UNGRAB);
        // libevdev reports errors as negative errno values; here they become positive, with 0 for
        // success. An unlisted descriptor gives EBADF.
        return rc < 0 ? -rc : 0;
    }
    return EBADF;
}

// The tracking id, x and y must all be read or nothing is written to out. touch_major and pressure
// are read only when the axis exists, and their failures are ignored. The descriptor is not looked
// up in the table.
bool LibevdevAccess::read_slots(int fd, const EvdevCaps& caps, SlotSnapshot* out) {
    if (caps.slots <= 0 || !out) return false;
    SlotSnapshot s;
    s.count = caps.slots;
    input_absinfo slot_info{};
    if (ioctl(fd, EVIOCGABS(ABS_MT_SLOT), &slot_info) < 0) return false;
    s.current_slot = slot_info.value;
    if (!read_slot_values(fd, ABS_MT_TRACKING_ID, s.count, s.tracking_id)) return false;
    if (!read_slot_values(fd, ABS_MT_POSITION_X, s.count, s.x)) return false;
    if (!read_slot_values(fd, ABS_MT_POSITION_Y, s.count, s.y)) return false;
    if (caps.touch_major.present) read_slot_values(fd, ABS_MT_TOUCH_MAJOR, s.count, s.touch_major);
    if (caps.pressure.present) read_slot_values(fd, ABS_MT_PRESSURE, s.count, s.pressure);
    *out = s;
    return true;
}

bool LibevdevAccess::read_keys(int fd, std::uint8_t* bits, int bytes) {
    if (!bits || bytes <= 0) return false;
    std::memset(bits, 0, static_cast<std::size_t>(bytes));
    return ioctl(fd, EVIOCGKEY(bytes), bits) >= 0;
}

void LibevdevAccess::close(int fd) {
    for (Open& o : open_) {
        if (o.fd != fd) continue;
        libevdev_free(o.dev);  // frees only libevdev's state; the descriptor is ours
        ::close(o.fd);
        // Resetting the entry puts fd back to -1, which makes it free for open. An unlisted
        // descriptor is ignored.
        o = Open{};
        return;
    }
}

}  // namespace padlark::platform::linux_os
