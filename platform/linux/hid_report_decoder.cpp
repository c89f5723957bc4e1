/*
 * Decodes one remote's hidraw reports by the layout its model row names. reset copies the row and
 * clears all state, so it must come before declare_inputs, which narrows the accepted ids to the
 * descriptor's own input reports and fills in ids the row leaves negative by matching report
 * sizes. feed then sorts each report by id and length: touch_shape checks it is a touch report and
 * set_fingers fills the contact frame, or the button bits are stored, or a ReportCounts counter is
 * raised.
 */
#include "platform/linux/hid_report_decoder.h"

#include <algorithm>

namespace padlark::platform::linux_os {

namespace {

// The counted layout's payload: fingers, buttons, 0x32, three unknown bytes, then the fingers.
constexpr std::size_t kCountedFingersAt = 6;
// The third payload byte a counted touch report must carry; touch_shape rejects the report
// otherwise.
constexpr std::uint8_t kCountedTouchMark = 0x32;
constexpr std::size_t kCountedButtonsOnly = 2;
// 6 + 2 * 7 = 20 payload bytes, so a full two-finger report is 21 bytes with its id.
constexpr std::size_t kCountedMax = kCountedFingersAt + HidReportDecoder::kMaxFingers * HidReportDecoder::kFingerBytes;
// The separate layout: an 11-byte touch payload with its finger at 4, a 2-byte button field.
constexpr std::size_t kSeparateTouch = 11;
constexpr std::size_t kSeparateFingerAt = 4;
constexpr std::size_t kSeparateButtons = 2;

// Maps value onto 0..1 across the range and clamps it. For minimum 0 and maximum 1000, 250 gives
// 0.25 and 1200 gives 1. An empty or inverted range gives 0 instead of dividing by zero.
float normalised(std::int32_t value, const RawRange& r) {
    const double span = static_cast<double>(r.maximum) - r.minimum;
    if (span <= 0) return 0;
    return static_cast<float>(std::clamp((value - r.minimum) / span, 0.0, 1.0));
}

// A negative wanted id means the row accepts any id.
bool id_matches(std::int32_t wanted, std::uint8_t id) { return wanted < 0 || wanted == id; }

}  // namespace

void HidReportDecoder::reset(const RemoteModel& model) {
    layout_ = model.layout;
    touch_id_ = model.touch_report_id;
    button_id_ = model.button_report_id;
    x_ = model.raw_x;
    y_ = model.raw_y;
    x_high_mask_ = model.x_high_mask;
    // A resting pressure of 0 or less becomes 1, so the size division in set_fingers never divides
    // by zero.
    resting_ = model.resting_pressure > 0 ? model.resting_pressure : 1;
    count_ = 0;
    buttons_ = 0;
    counts_ = ReportCounts{};
    declared_known_ = false;
    for (auto& word : declared_) word = 0;
}

namespace {
// The only declared id of a size the predicate accepts, among the vendor-defined reports when
// the descriptor has any (touches and the button field are the vendor's own reports, apart
// from the standard consumer buttons); -1 when none or several.
template <typename Fits>
std::int32_t only_id(const InputReport* reports, int count, Fits fits) {
    // Non-vendor reports are skipped only when some vendor report exists.
    bool any_vendor = false;
    for (int i = 0; i < count; ++i) any_vendor = any_vendor || reports[i].vendor;
    std::int32_t found = -1;
    for (int i = 0; i < count; ++i) {
        if ((any_vendor && !reports[i].vendor) || !fits(reports[i].bytes)) continue;
        // A second fitting report makes the choice ambiguous, so no id is chosen.
        if (found >= 0) return -1;
        found = reports[i].id;
    }
    return found;
}
}  // namespace

void HidReportDecoder::declare_inputs(const InputReport* reports, int count) {
    if (!reports || count <= 0) return;
    declared_known_ = true;
    bool any_vendor = false;
    for (int i = 0; i < count; ++i) any_vendor = any_vendor || reports[i].vendor;
    // Clears any earlier declaration. When the descriptor has vendor reports, the standard ids
    // stay unset, so declared() rejects them.
    for (auto& word : declared_) word = 0;
    for (int i = 0; i < count; ++i)
        if (reports[i].vendor || !any_vendor)
            declared_[reports[i].id / 64] |= std::uint64_t{1} << (reports[i].id % 64);
    // Only ids the row leaves negative are filled; fixed ids from the row are kept.
    if (layout_ == TouchLayout::Separate) {
        if (touch_id_ < 0) touch_id_ = only_id(reports, count, [](std::uint32_t b) { return b == kSeparateTouch; });
        if (button_id_ < 0)
            button_id_ = only_id(reports, count, [](std::uint32_t b) { return b == kSeparateButtons; });
    } else if (layout_ == TouchLayout::Counted) {
        // Its reports run from the button-only form to two fingers under one id; a descriptor
        // may declare any of those lengths (the kernel passes longer reports on).
        const auto counted = [](std::uint32_t b) { return b >= kCountedButtonsOnly && b <= kCountedMax; };
        if (touch_id_ < 0) touch_id_ = only_id(reports, count, counted);
        // The button id follows the touch id, so it stays -1 when no single report fits.
        if (button_id_ < 0) button_id_ = touch_id_;
    }
}

bool HidReportDecoder::is_button_id(std::uint8_t id) const {
    if (!declared(id)) return false;
    // With no known button id, every declared id counts except the separate layout's touch report.
    if (button_id_ >= 0) return button_id_ == id;
    // The touch report of the separate layout never carries the button field.
    return !(layout_ == TouchLayout::Separate && touch_id_ >= 0 && touch_id_ == id);
}

HidReportDecoder::RawFinger HidReportDecoder::raw_finger(const std::uint8_t* b, std::uint8_t x_high_mask) {
    RawFinger f;
    // Only the masked bits of the second byte extend x. For bytes 0x10 and 0x23 with mask 0x0F, x
    // is 16 + 256 * 3 = 784. The signed y byte 0xF0 reads as -16.
    f.x = b[0] + 256 * (b[1] & x_high_mask);
    f.y = static_cast<std::int8_t>(b[2]);
    f.pressure = b[5];
    return f;
}

bool HidReportDecoder::touch_shape(TouchLayout layout, std::int32_t report_id, const std::uint8_t* report,
                                   std::size_t length, std::size_t* first_finger, int* fingers) {
    if (!report || length < 1 || !id_matches(report_id, report[0])) return false;
    const std::uint8_t* payload = report + 1;
    const std::size_t n = length - 1;
    if (layout == TouchLayout::Counted) {
        // Only payloads of one finger (13 bytes) or two (20 bytes) are accepted, with the mark at
        // the third byte.
        if ((n != kCountedFingersAt + kFingerBytes && n != kCountedMax) || payload[2] != kCountedTouchMark)
            return false;
        // room is 1 for 13 bytes and 2 for 20. A count byte of 5 in a 13-byte payload is clamped
        // to 1 finger.
        const int room = static_cast<int>((n - kCountedFingersAt) / kFingerBytes);
        *first_finger = 1 + kCountedFingersAt;
        *fingers = std::min<int>(payload[0], room);
        return true;
    }
    if (layout == TouchLayout::Separate) {
        if (n != kSeparateTouch) return false;
        *first_finger = 1 + kSeparateFingerAt;
        *fingers = payload[kSeparateFingerAt + 5] != 0 ? 1 : 0;  // pressure 0: no finger down
        return true;
    }
    return false;
}

void HidReportDecoder::set_fingers(const std::uint8_t* first, int fingers) {
    count_ = 0;
    // count_ is reset first, so zero fingers leaves an empty frame and touching() turns false.
    for (int i = 0; i < fingers && i < kMaxFingers; ++i) {
        const RawFinger raw = raw_finger(first + static_cast<std::size_t>(i) * kFingerBytes, x_high_mask_);
        Contact& c = frame_[count_++];
        c.touching = true;
        c.x = normalised(raw.x, x_);
        c.y = normalised(raw.y, y_);  // raw y already grows toward the top
        // Pressure relative to the resting value: pressure 30 with resting 20 gives 1.5.
        c.size = static_cast<float>(raw.pressure / resting_);
    }
}

HidReportDecoder::Result HidReportDecoder::feed(const std::uint8_t* report, std::size_t length) {
    Result result;
    // Reports shorter than an id plus two bytes are counted as short. This also keeps payload[1]
    // readable below.
    if (!report || length < 1 + kSeparateButtons) {
        ++counts_.short_;
        return result;
    }
    const std::size_t n = length - 1;
    const std::uint8_t* payload = report + 1;
    std::size_t first = 0;
    int fingers = 0;
    switch (layout_) {
        case TouchLayout::Counted:
            if (declared(report[0]) && touch_shape(layout_, touch_id_, report, length, &first, &fingers)) {
                set_fingers(report + first, fingers);
                // In the counted layout the button bits ride in the touch report, so one report
                // yields both a frame and buttons.
                buttons_ = payload[1];
                ++counts_.touch;
                result.frame = result.buttons = true;
            } else if (n == kCountedButtonsOnly && is_button_id(report[0])) {
                buttons_ = payload[1];
                ++counts_.buttons;
                result.buttons = true;
            } else if (n > kCountedMax) {
                ++counts_.long_;
            } else {
                ++counts_.unknown;
            }
            break;
        case TouchLayout::Separate:
            if (declared(report[0]) && touch_shape(layout_, touch_id_, report, length, &first, &fingers)) {
                set_fingers(report + first, fingers);
                ++counts_.touch;
                result.frame = true;
            } else if (n == kSeparateButtons && is_button_id(report[0])) {
                // The two-byte button field is little-endian.
                buttons_ = static_cast<std::uint32_t>(payload[0] | (payload[1] << 8));
                ++counts_.buttons;
                result.buttons = true;
            } else if (n > kSeparateTouch) {
                ++counts_.long_;
            } else {
                ++counts_.unknown;
            }
            break;
        // A model without touches reads nothing from hidraw, so every report is counted as
        // unknown.
        case TouchLayout::NoTouch: ++counts_.unknown; break;
    }
    return result;
}

}  // namespace padlark::platform::linux_os
