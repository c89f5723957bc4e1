// Turns a multitouch device's protocol B event stream into one contact frame per SYN_REPORT:
// the contacts of the active slots in slot order, x and y normalised to 0..1 with y growing
// upward, and a size that reads about 1.0 for a resting finger.
//
// Pure: no I/O. After SYN_DROPPED it skips to the next SYN_REPORT and then needs the device's
// real slot state (resync()); a caller that cannot read it calls resync(nullptr), which lifts
// every contact rather than keep ones that may be gone.
#pragma once

#include <linux/input.h>

#include "platform/linux/evdev_access.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {

class TouchDecoder {
public:
    // A resting fingertip's contact is about this long along its major axis.
    static constexpr double kRestingFingerMm = 8.0;
    // When the device gives no resolution, its x axis is taken to span this many millimetres
    // (the remote's pad).
    static constexpr double kAssumedWidthMm = 36.0;
    // Without a contact size, a resting finger presses about this fraction of full pressure.
    static constexpr double kRestingPressure = 0.25;

    enum class Result { Nothing, Frame, NeedsResync };

    TouchDecoder() = default;
    explicit TouchDecoder(const EvdevCaps& caps) { reset(caps); }
    void reset(const EvdevCaps& caps);

    // Feeds one event. Frame: a frame is complete and contacts()/count() hold it. NeedsResync:
    // events were lost; call resync() before feeding more.
    Result feed(const input_event& event);
    // Adopts the device's slot state after a loss (nullptr: lift everything) and builds the
    // frame it amounts to.
    void resync(const SlotSnapshot* snapshot);

    const Contact* contacts() const { return frame_; }
    int count() const { return frame_count_; }
    // Whether any contact is on the surface as of the last frame.
    bool touching() const { return frame_count_ > 0; }
    // Forgets every contact and makes the frame empty (the device went away).
    void lift_all();

private:
    struct Slot {
        std::int32_t tracking_id = -1;
        std::int32_t x = 0, y = 0, major = 0, pressure = 0;
    };
    void build_frame();
    float size_of(const Slot& s) const;

    EvdevCaps caps_;
    Slot slots_[SlotSnapshot::kMaxSlots];
    int current_ = 0;
    bool dropping_ = false;
    double units_per_mm_ = 0;
    Contact frame_[SlotSnapshot::kMaxSlots];
    int frame_count_ = 0;
};

}  // namespace padlark::platform::linux_os
