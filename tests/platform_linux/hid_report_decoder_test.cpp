// The hidraw report decoder: both report layouts, the shapes it must refuse, the raw ranges.
#include "platform/linux/hid_report_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace padlark::platform::linux_os {
namespace {

// Builds one remote row for either layout: product 614 for Counted, 788 otherwise. Raw x from 230
// to 2480 and raw y from -68 to 38 map onto 0..1. A pressure of 40 gives size 1.0.
RemoteModel model(TouchLayout layout) {
    RemoteModel m;
    m.product = layout == TouchLayout::Counted ? 614 : 788;
    m.layout = layout;
    m.raw_x = {230, 2480};
    m.raw_y = {-68, 38};
    m.resting_pressure = 40;
    return m;
}

// The expected outcome of one feed. x, y and size belong to the first contact and are checked only
// when frame is true and fingers is nonzero. button_bits is checked only when buttons is true.
struct Expect {
    bool frame;
    bool buttons;
    int fingers;
    float x, y, size;          // of the first finger
    std::uint32_t button_bits;
    const char* counted;       // which counter went up
};

// Maps a counter name to its field. Any name not matched, "unknown" included, reads the unknown
// counter.
long counter(const ReportCounts& c, const std::string& which) {
    if (which == "touch") return c.touch;
    if (which == "buttons") return c.buttons;
    if (which == "short") return c.short_;
    if (which == "long") return c.long_;
    return c.unknown;
}

// Worked numbers for the Counted rows. x bytes 0xE6, 0x00 give 230, the bottom of raw_x, so x is
// 0.0; 0xB0, 0x09 give 2480, so x is 1.0. The y byte 0xBC read as signed is -68, so y is 0.0, and
// 0xF1 is -15, giving (-15+68)/106 = 0.5. Pressure 80 over the resting 40 gives size 2.0.
TEST(HidReportDecoder, ReportsOfEachLayout) {
    struct Case {
        const char* name;
        TouchLayout layout;
        std::int32_t touch_id;
        std::vector<std::uint8_t> report;
        Expect e;
    } cases[] = {
        // Counted: id, fingers, buttons, 0x32, 3 unknown, then x lo, x hi, y, -, -, pressure, -.
        {"one finger at the far left bottom", TouchLayout::Counted, -1,
         {0x01, 1, 0x00, 0x32, 0, 0, 9, 0xE6, 0x00, 0xBC, 0, 0, 40, 0}, {true, true, 1, 0.0f, 0.0f, 1.0f, 0, "touch"}},
        {"the row's top x (raw 2480) is the right edge", TouchLayout::Counted, -1,
         {0x01, 1, 0x00, 0x32, 0, 0, 9, 0xB0, 0x09, 0xF1, 0, 0, 40, 0}, {true, true, 1, 1.0f, 0.5f, 1.0f, 0, "touch"}},
        {"x high bits beyond the mask are ignored", TouchLayout::Counted, -1,
         {0x01, 1, 0x00, 0x32, 0, 0, 9, 0xE6, 0xF0, 0x26, 0, 0, 80, 0}, {true, true, 1, 0.0f, 1.0f, 2.0f, 0, "touch"}},
        {"two fingers and the click bit", TouchLayout::Counted, -1,
         {0x01, 2, 0x80, 0x32, 0, 0, 9, 0x4B, 0x05, 0xF1, 0, 0, 20, 0, 0x4B, 0x05, 0x1E, 0, 0, 20, 0},
         {true, true, 2, 0.5f, 0.5f, 0.5f, 0x80, "touch"}},
        {"a finger count above what the report holds", TouchLayout::Counted, -1,
         {0x01, 7, 0x00, 0x32, 0, 0, 9, 0x4B, 0x05, 0xF1, 0, 0, 40, 0}, {true, true, 1, 0.5f, 0.5f, 1.0f, 0, "touch"}},
        {"lift", TouchLayout::Counted, -1, {0x01, 0, 0x00, 0x32, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0},
         {true, true, 0, 0, 0, 0, 0, "touch"}},
        {"buttons only", TouchLayout::Counted, -1, {0x01, 0, 0x08}, {false, true, 0, 0, 0, 0, 0x08, "buttons"}},
        {"no 0x32 mark", TouchLayout::Counted, -1, {0x01, 1, 0x00, 0x33, 0, 0, 9, 0x4B, 0x05, 0xF1, 0, 0, 40, 0},
         {false, false, 0, 0, 0, 0, 0, "unknown"}},
        {"a length between", TouchLayout::Counted, -1, {0x01, 1, 0x00, 0x32, 0, 0, 9, 0x4B},
         {false, false, 0, 0, 0, 0, 0, "unknown"}},
        {"id only", TouchLayout::Counted, -1, {0x01}, {false, false, 0, 0, 0, 0, 0, "short"}},
        {"audio", TouchLayout::Counted, -1, std::vector<std::uint8_t>(102, 0x32), {false, false, 0, 0, 0, 0, 0, "long"}},
        {"another report id than the row's", TouchLayout::Counted, 0x21,
         {0x01, 1, 0x00, 0x32, 0, 0, 9, 0x4B, 0x05, 0xF1, 0, 0, 40, 0}, {false, false, 0, 0, 0, 0, 0, "unknown"}},
        {"the row's report id", TouchLayout::Counted, 0x21,
         {0x21, 1, 0x00, 0x32, 0, 0, 9, 0x4B, 0x05, 0xF1, 0, 0, 40, 0}, {true, true, 1, 0.5f, 0.5f, 1.0f, 0, "touch"}},
        // Separate: id, 4 bytes, then the finger; pressure 0 means no finger.
        {"second generation finger", TouchLayout::Separate, -1, {0x02, 0, 0, 0, 0, 0xFF, 0x07, 0x26, 0, 0, 60, 0},
         {true, false, 1, 0.808f, 1.0f, 1.5f, 0, "touch"}},
        {"second generation lift", TouchLayout::Separate, -1, {0x02, 0, 0, 0, 0, 0xB0, 0x01, 0x26, 0, 0, 0, 0},
         {true, false, 0, 0, 0, 0, 0, "touch"}},
        {"second generation buttons", TouchLayout::Separate, -1, {0x03, 0x40, 0x01}, {false, true, 0, 0, 0, 0, 0x0140, "buttons"}},
        {"second generation odd length", TouchLayout::Separate, -1, {0x02, 0, 0, 0, 0, 0xB0, 0x09}, {false, false, 0, 0, 0, 0, 0, "unknown"}},
        {"second generation too long", TouchLayout::Separate, -1, std::vector<std::uint8_t>(13, 1), {false, false, 0, 0, 0, 0, 0, "long"}},
        {"no layout", TouchLayout::NoTouch, -1, {0x01, 0, 0x08}, {false, false, 0, 0, 0, 0, 0, "unknown"}},
    };
    // Worked numbers for the Separate rows. x bytes 0xFF, 0x07 give 2047, and (2047-230)/2250 is
    // about 0.808. y 0x26 is 38, the top of raw_y, so y is 1.0. Pressure 60/40 gives size 1.5. The
    // button bytes 0x40, 0x01 are read low byte first, giving 0x0140.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteModel m = model(c.layout);
        // A touch_report_id of -1 leaves the id open, so any first byte is accepted. A set id
        // turns reports with a different first byte into unknowns.
        m.touch_report_id = c.touch_id;
        // A fresh decoder for every case keeps every counter at zero before the feed, so the named
        // counter must read exactly 1 afterwards.
        HidReportDecoder d(m);
        const auto r = d.feed(c.report.data(), c.report.size());
        EXPECT_EQ(r.frame, c.e.frame);
        EXPECT_EQ(r.buttons, c.e.buttons);
        EXPECT_EQ(counter(d.counts(), c.e.counted), 1);
        if (r.buttons) {
            EXPECT_EQ(d.buttons(), c.e.button_bits);
        }
        // Contacts are only examined when the feed produced a frame; a lift frame stops at the
        // finger count.
        if (!r.frame) continue;
        ASSERT_EQ(d.count(), c.e.fingers);
        if (c.e.fingers == 0) continue;
        EXPECT_TRUE(d.contacts()[0].touching);
        // The 0.01 tolerance absorbs float rounding, for instance the 0.808 of the Separate
        // finger.
        EXPECT_NEAR(d.contacts()[0].x, c.e.x, 0.01);
        EXPECT_NEAR(d.contacts()[0].y, c.e.y, 0.01);
        EXPECT_NEAR(d.contacts()[0].size, c.e.size, 0.01);
    }
}

// The shipped rows leave report ids to "any"; the remote's descriptor then says which declared
// input report is which, and reports of other ids are neither touches nor buttons.
TEST(HidReportDecoder, ReportIdsComeFromTheDescriptor) {
    // Each entry is id, size in bytes and vendor-page flag, the form input_reports produces from a
    // descriptor. Here the 11-byte vendor report is the touch report and the 2-byte one carries
    // buttons.
    const std::vector<InputReport> second_generation = {
        {0x02, 11, true}, {0x03, 2, true}, {0x10, 2, false}};  // touch, buttons, consumer buttons
    const std::vector<InputReport> first_generation = {{0x01, 2, true}, {0xFB, 100, true}, {0x10, 2, false}};
    // Two 2-byte vendor reports leave the button id open, so either one counts as buttons. The
    // 11-byte vendor report is the touch report and the non-vendor one holds consumer buttons, and
    // neither of those two can be buttons.
    const std::vector<InputReport> two_button_sized = {
        {0x03, 2, true}, {0x04, 2, true}, {0x02, 11, true}, {0x10, 2, false}};
    const std::vector<std::uint8_t> touch2 = {0x02, 0, 0, 0, 0, 0x4B, 0x05, 0xF1, 0, 0, 40, 0};
    const std::vector<std::uint8_t> touch1 = {0x01, 1, 0x00, 0x32, 0, 0, 9, 0x4B, 0x05, 0xF1, 0, 0, 40, 0};
    struct Case {
        const char* name;
        TouchLayout layout;
        std::vector<InputReport> declared;  // empty: no descriptor
        std::int32_t row_button_id;
        std::vector<std::uint8_t> report;
        bool frame, buttons;
    } cases[] = {
        {"the button field's id", TouchLayout::Separate, second_generation, -1, {0x03, 0x08, 0x00}, false, true},
        {"an id the descriptor does not declare", TouchLayout::Separate, second_generation, -1, {0x7E, 0x5A, 0xA5}, false, false},
        {"the consumer buttons' id", TouchLayout::Separate, second_generation, -1, {0x10, 0x08, 0x00}, false, false},
        {"the touch report's id cut short", TouchLayout::Separate, second_generation, -1, {0x02, 0x08, 0x00}, false, false},
        {"a touch report", TouchLayout::Separate, second_generation, -1, touch2, true, false},
        {"a touch-sized report of another id", TouchLayout::Separate, second_generation, -1,
         {0x03, 0, 0, 0, 0, 0x4B, 0x05, 0xF1, 0, 0, 40, 0}, false, false},
        {"two button-sized vendor reports: either may be buttons", TouchLayout::Separate, two_button_sized, -1,
         {0x04, 0x08, 0x00}, false, true},
        {"two button-sized vendor reports: never the touch report's id", TouchLayout::Separate, two_button_sized, -1,
         {0x02, 0x08, 0x00}, false, false},
        {"two button-sized vendor reports: never the consumer buttons' id", TouchLayout::Separate, two_button_sized,
         -1, {0x10, 0x08, 0x00}, false, false},
        {"without vendor reports every declared id may be ours", TouchLayout::Separate, {{0x10, 2, false}}, -1,
         {0x10, 0x08, 0x00}, false, true},
        {"the row's id wins over the descriptor's guess", TouchLayout::Separate, two_button_sized, 0x04,
         {0x03, 0x08, 0x00}, false, false},
        {"no descriptor: any id", TouchLayout::Separate, {}, -1, {0x7E, 0x5A, 0xA5}, false, true},
        {"counted: buttons ride in the touch report's id", TouchLayout::Counted, first_generation, -1,
         {0x01, 0x00, 0x08}, false, true},
        {"counted: a touch report", TouchLayout::Counted, first_generation, -1, touch1, true, true},
        {"counted: an undeclared id", TouchLayout::Counted, first_generation, -1, {0x7E, 0x5A, 0xA5}, false, false},
        {"counted: the consumer buttons' id", TouchLayout::Counted, first_generation, -1, {0x10, 0x00, 0x08}, false, false},
        {"counted: the sound report's id cut short", TouchLayout::Counted, first_generation, -1, {0xFB, 0x00, 0x08}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteModel m = model(c.layout);
        // A button_report_id of -1 lets the declared reports decide; a set id overrides them, as
        // "the row's id wins" shows.
        m.button_report_id = c.row_button_id;
        HidReportDecoder d(m);
        // With nothing declared the decoder keeps accepting every id, which the "no descriptor:
        // any id" case relies on.
        if (!c.declared.empty()) d.declare_inputs(c.declared.data(), static_cast<int>(c.declared.size()));
        const auto r = d.feed(c.report.data(), c.report.size());
        EXPECT_EQ(r.frame, c.frame);
        EXPECT_EQ(r.buttons, c.buttons);
    }
}

// After a good touch whose button byte is 0x20, a malformed report of the same id must keep both
// the contact count and the button bits.
TEST(HidReportDecoder, AWrongReportLeavesTheLastFrameAndButtonsAlone) {
    HidReportDecoder d(model(TouchLayout::Counted));
    const std::uint8_t touch[] = {0x01, 1, 0x20, 0x32, 0, 0, 9, 0x4B, 0x05, 0xF1, 0, 0, 40, 0};
    ASSERT_TRUE(d.feed(touch, sizeof touch).frame);
    const std::uint8_t junk[] = {0x01, 9, 9, 9, 9};
    EXPECT_FALSE(d.feed(junk, sizeof junk).frame);
    EXPECT_EQ(d.count(), 1);
    EXPECT_EQ(d.buttons(), 0x20u);
    // A null pointer with length 0 gives no frame and is counted as a short report.
    EXPECT_FALSE(d.feed(nullptr, 0).frame);
    EXPECT_EQ(d.counts().short_, 1);
    // lift_all clears the contacts and the button bits together.
    d.lift_all();
    EXPECT_FALSE(d.touching());
    EXPECT_EQ(d.buttons(), 0u);
}

}  // namespace
}  // namespace padlark::platform::linux_os
