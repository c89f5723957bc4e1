/*
 * Keeps a copy of each multitouch slot: feed() writes ABS_MT values into the slot last picked by
 * ABS_MT_SLOT, and a SYN_REPORT makes build_frame() copy every slot holding a tracking id into
 * frame_. reset() has to run first, as the slot count and the unit used for contact size come from
 * the caps it takes.
 */
#include "platform/linux/touch_decoder.h"

#include <algorithm>

namespace padlark::platform::linux_os {

namespace {
// Maps value into 0..1 across the axis range, e.g. 250 on 0..1000 gives 0.25 and -10 gives 0; an
// empty or inverted range gives 0.
float normalised(std::int32_t value, const AxisRange& axis) {
    const double span = static_cast<double>(axis.maximum) - axis.minimum;
    if (span <= 0) return 0;
    return static_cast<float>(std::clamp((value - axis.minimum) / span, 0.0, 1.0));
}
}  // namespace

void TouchDecoder::reset(const EvdevCaps& caps) {
    caps_ = caps;
    // Clamping keeps both slots_ and frame_ in bounds, since frame_count_ can never exceed this
    // count.
    caps_.slots = std::clamp(caps_.slots, 0, SlotSnapshot::kMaxSlots);
    for (Slot& s : slots_) s = Slot{};
    current_ = 0;
    dropping_ = false;
    frame_count_ = 0;
    // Without any resolution the x span is taken as kAssumedWidthMm wide: x 0..3600 gives 100
    // units per mm.
    if (caps_.touch_major.resolution > 0)
        units_per_mm_ = caps_.touch_major.resolution;
    else if (caps_.x.resolution > 0)
        units_per_mm_ = caps_.x.resolution;  // contact axes share the surface's units
    else
        units_per_mm_ = (static_cast<double>(caps_.x.maximum) - caps_.x.minimum) / kAssumedWidthMm;
}

// A major axis of 800 at 100 units per mm gives 800/100/8 = 1.0; without it, a quarter of the
// pressure range also gives 1.0, and a device with neither reports 1.0.
float TouchDecoder::size_of(const Slot& s) const {
    if (caps_.touch_major.present && units_per_mm_ > 0)
        return static_cast<float>(std::max(0.0, s.major / units_per_mm_ / kRestingFingerMm));
    if (caps_.pressure.present) return static_cast<float>(normalised(s.pressure, caps_.pressure) / kRestingPressure);
    return 1.0f;
}

void TouchDecoder::build_frame() {
    frame_count_ = 0;
    for (int i = 0; i < caps_.slots; ++i) {
        const Slot& s = slots_[i];
        if (s.tracking_id < 0) continue;
        Contact& c = frame_[frame_count_++];
        c.touching = true;
        c.x = normalised(s.x, caps_.x);
        c.y = 1.0f - normalised(s.y, caps_.y);  // the pad's y grows upward
        c.size = size_of(s);
    }
}

TouchDecoder::Result TouchDecoder::feed(const input_event& e) {
    if (e.type == EV_SYN) {
        if (e.code == SYN_DROPPED) {
            dropping_ = true;
            return Result::Nothing;
        }
        if (e.code != SYN_REPORT) return Result::Nothing;
        if (dropping_) {
            dropping_ = false;
            return Result::NeedsResync;
        }
        build_frame();
        return Result::Frame;
    }
    if (dropping_ || e.type != EV_ABS) return Result::Nothing;
    if (e.code == ABS_MT_SLOT) {
        current_ = e.value;
        return Result::Nothing;
    }
    // ABS_MT_SLOT is stored unchecked, so events for a slot outside the device's count are dropped
    // here.
    if (current_ < 0 || current_ >= caps_.slots) return Result::Nothing;
    Slot& s = slots_[current_];
    switch (e.code) {
        case ABS_MT_TRACKING_ID: s.tracking_id = e.value < 0 ? -1 : e.value; break;
        case ABS_MT_POSITION_X: s.x = e.value; break;
        case ABS_MT_POSITION_Y: s.y = e.value; break;
        case ABS_MT_TOUCH_MAJOR: s.major = e.value; break;
        case ABS_MT_PRESSURE: s.pressure = e.value; break;
        default: break;
    }
    return Result::Nothing;
}

void TouchDecoder::resync(const SlotSnapshot* snapshot) {
    dropping_ = false;
    if (!snapshot) {
        for (Slot& s : slots_) s.tracking_id = -1;
    } else {
        current_ = snapshot->current_slot;
        // Slots past the snapshot's count keep the state they had before the loss.
        const int n = std::min(snapshot->count, caps_.slots);
        for (int i = 0; i < n; ++i) {
            Slot& s = slots_[i];
            s.tracking_id = snapshot->tracking_id[i] < 0 ? -1 : snapshot->tracking_id[i];
            s.x = snapshot->x[i];
            s.y = snapshot->y[i];
            s.major = snapshot->touch_major[i];
            s.pressure = snapshot->pressure[i];
        }
    }
    build_frame();
}

void TouchDecoder::lift_all() {
    for (Slot& s : slots_) s.tracking_id = -1;
    dropping_ = false;
    frame_count_ = 0;
}

}  // namespace padlark::platform::linux_os
