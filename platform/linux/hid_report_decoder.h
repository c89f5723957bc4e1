// Turns one remote's hidraw input reports into contact frames and button changes, by the
// remote-model table's row: which reports carry touches, where the fingers are, the raw ranges.
//
// Pure: no I/O, no allocation. Reports of another shape (too short, too long, unknown) are
// counted and otherwise ignored; nothing is read past a report's end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/hid_descriptor.h"
#include "platform/platform.h"
#include "platform/remote_table.h"

namespace padlark::platform::linux_os {

struct ReportCounts {
    long touch = 0;    // reports that gave a frame
    long buttons = 0;  // reports that carried only buttons
    long short_ = 0;   // shorter than any report of the model
    long long_ = 0;    // longer than any (audio, for one)
    long unknown = 0;  // of a length or id the model does not use for touches or buttons
};

class HidReportDecoder {
public:
    static constexpr int kMaxFingers = 2;
    // One finger's bytes: x low, x high (3 bits), y (signed), two unknown, pressure, unknown.
    static constexpr std::size_t kFingerBytes = 7;

    struct Result {
        bool frame = false;    // contacts()/count() hold a new frame
        bool buttons = false;  // the button bits were read (buttons() holds them)
    };

    HidReportDecoder() = default;
    explicit HidReportDecoder(const RemoteModel& model) { reset(model); }
    // Takes the model's row (copied: the table may change later) and forgets all state.
    void reset(const RemoteModel& model);

    // The input reports the remote's report descriptor declares. Where the row leaves a report
    // id to "any", the id is taken from them: in the separate layout the one report of the
    // touch payload's size and the one of the button field's size, in the counted layout (whose
    // button bits ride in the touch report) the one report of a size that layout can have,
    // both for touches and buttons. Only the vendor's own input reports count when the
    // descriptor has any (the standard consumer buttons reach us through evdev): a report of
    // another id is never read as touches or buttons. Without a call every id is possible.
    void declare_inputs(const InputReport* reports, int count);
    std::int32_t touch_report_id() const { return touch_id_; }
    std::int32_t button_report_id() const { return button_id_; }

    // One report as hidraw hands it over: the report id first.
    Result feed(const std::uint8_t* report, std::size_t length);

    const Contact* contacts() const { return frame_; }
    int count() const { return count_; }
    bool touching() const { return count_ > 0; }
    std::uint32_t buttons() const { return buttons_; }
    const ReportCounts& counts() const { return counts_; }
    TouchLayout layout() const { return layout_; }

    // Lifts every contact and releases every button (the remote went away).
    void lift_all() {
        count_ = 0;
        buttons_ = 0;
    }

    // A finger's raw values (exposed for calibration).
    struct RawFinger {
        std::int32_t x = 0, y = 0, pressure = 0;
    };
    static RawFinger raw_finger(const std::uint8_t* bytes, std::uint8_t x_high_mask);
    // Whether a report has the shape of a touch report of this layout, and where its fingers
    // start and how many there are; used by calibration as well.
    static bool touch_shape(TouchLayout layout, std::int32_t report_id, const std::uint8_t* report,
                            std::size_t length, std::size_t* first_finger, int* fingers);

private:
    void set_fingers(const std::uint8_t* first, int fingers);
    bool declared(std::uint8_t id) const { return !declared_known_ || ((declared_[id / 64] >> (id % 64)) & 1) != 0; }
    bool is_button_id(std::uint8_t id) const;

    TouchLayout layout_ = TouchLayout::NoTouch;
    std::int32_t touch_id_ = -1, button_id_ = -1;
    bool declared_known_ = false;
    std::uint64_t declared_[4] = {};  // the input report ids that may be ours, one bit each
    RawRange x_{}, y_{};
    std::uint8_t x_high_mask_ = 0x0F;
    double resting_ = 1;
    Contact frame_[kMaxFingers];
    int count_ = 0;
    std::uint32_t buttons_ = 0;
    ReportCounts counts_;
};

}  // namespace padlark::platform::linux_os
