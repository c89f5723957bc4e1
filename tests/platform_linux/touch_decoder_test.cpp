// Recorded multitouch streams (protocol B) and the contact frames they make.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/touch_decoder.h"
#include "tests/platform_linux/fake_devices.h"

namespace padlark::testing {
namespace {

using platform::linux_os::TouchDecoder;

// "x,y,size" of each contact, space-separated; "-" for a frame without contacts.
std::string describe(const TouchDecoder& d) {
    // A frame with no contacts prints "-". Otherwise each contact prints as x,y,size with two
    // decimals, for example "0.10,0.80,1.00", separated by spaces, and every listed contact must
    // be touching.
    if (d.count() == 0) return "-";
    std::string out;
    for (int i = 0; i < d.count(); ++i) {
        const platform::Contact& c = d.contacts()[i];
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%.2f,%.2f,%.2f", i ? " " : "", c.x, c.y, c.size);
        out += buf;
        EXPECT_TRUE(c.touching);
    }
    return out;
}

// Feeds each event of the script and records one string per finished frame. A NeedsResync result
// calls resync with the snapshot, which may be null, and records the state it leaves behind,
// prefixed "resync ". Events that return Nothing add no entry.
std::vector<std::string> frames(TouchDecoder& d, const std::string& script, const SlotSnapshot* resync = nullptr) {
    std::vector<std::string> out;
    for (const input_event& e : events(script)) {
        switch (d.feed(e)) {
            case TouchDecoder::Result::Frame: out.push_back(describe(d)); break;
            case TouchDecoder::Result::NeedsResync:
                d.resync(resync);
                out.push_back("resync " + describe(d));
                break;
            case TouchDecoder::Result::Nothing: break;
        }
    }
    return out;
}

struct StreamCase {
    const char* name;
    const char* script;
    std::vector<std::string> expected;
};

// y is flipped: y 200 of 1000 reads 0.80, and y -50, clamped to 0, reads 1.00. A major of 120 is
// 12 mm, or 1.50, and 40 is 0.50.
TEST(TouchDecoder, RecordedStreams) {
    // 1000 x 1000 units at 10 units/mm: x 100 is 0.10, a major of 80 units (8 mm) reads 1.00.
    const StreamCase cases[] = {
        {"one finger down, moving, lifting",
         "slot 0; id 1; x 100; y 200; major 80; syn; x 150; syn; id -1; syn",
         {"0.10,0.80,1.00", "0.15,0.80,1.00", "-"}},
        {"a second finger: first slot gives the position, both counted",
         "slot 0; id 1; x 100; y 100; major 80; syn; slot 1; id 2; x 900; y 900; major 120; syn",
         {"0.10,0.90,1.00", "0.10,0.90,1.00 0.90,0.10,1.50"}},
        {"a finger lifting while another stays",
         "slot 0; id 1; x 100; y 100; major 80; slot 1; id 2; x 900; y 900; major 80; syn; slot 0; id -1; syn;"
         "slot 1; x 800; syn",
         {"0.10,0.90,1.00 0.90,0.10,1.00", "0.90,0.10,1.00", "0.80,0.10,1.00"}},
        {"slot reuse: a new touch in a freed slot keeps unchanged axes and takes new ones",
         "slot 0; id 1; x 100; y 100; major 80; syn; id -1; syn; id 2; x 500; syn",
         {"0.10,0.90,1.00", "-", "0.50,0.90,1.00"}},
        {"the slot of a later finger can come first",
         "slot 2; id 7; x 700; y 300; major 40; syn; slot 0; id 8; x 200; y 600; major 80; syn",
         {"0.70,0.70,0.50", "0.20,0.40,1.00 0.70,0.70,0.50"}},
        {"slots beyond the device's are ignored", "slot 9; id 4; x 1; syn", {"-"}},
        {"values past the axis range are clamped", "slot 0; id 1; x 2000; y -50; major 80; syn", {"1.00,1.00,1.00"}},
        {"a frame with nothing new repeats the contacts", "slot 0; id 1; x 300; y 300; major 80; syn; syn",
         {"0.30,0.70,1.00", "0.30,0.70,1.00"}},
    };
    for (const StreamCase& c : cases) {
        // Each case gets a new decoder, since slots and the current slot carry over between
        // frames.
        TouchDecoder d(touch_caps());
        EXPECT_EQ(frames(d, c.script), c.expected) << c.name;
    }
}

TEST(TouchDecoder, LostEventsAreSkippedAndTheDeviceStateAdopted) {
    SlotSnapshot snapshot;
    // Four slots, of which only slot 1 is in contact, at 600,250 with major 80, and slot 1 is
    // current.
    snapshot.count = 4;
    for (int i = 0; i < 4; ++i) snapshot.tracking_id[i] = -1;
    snapshot.tracking_id[1] = 9;
    snapshot.x[1] = 600, snapshot.y[1] = 250, snapshot.touch_major[1] = 80;
    snapshot.current_slot = 1;

    // After dropped, x 999 and id -1 are discarded up to the syn, which asks for a resync. The
    // decoder then takes slot 1 from the snapshot: 0.60, 1 - 0.25 = 0.75, and 1.00.
    TouchDecoder d(touch_caps());
    // While events are lost, what arrives before the next report is not to be trusted.
    EXPECT_EQ(frames(d, "slot 0; id 1; x 100; y 100; major 80; syn; dropped; x 999; id -1; syn", &snapshot),
              (std::vector<std::string>{"0.10,0.90,1.00", "resync 0.60,0.75,1.00"}));
    // The current slot came from the device too: a change without a slot event goes to slot 1.
    EXPECT_EQ(frames(d, "x 700; syn"), (std::vector<std::string>{"0.70,0.75,1.00"}));
}

TEST(TouchDecoder, LostEventsWithoutTheDeviceStateLiftEverything) {
    // With no major event the size stays 0.00. A resync without a snapshot clears every slot, so
    // the frame is "-" and touching() turns false.
    TouchDecoder d(touch_caps());
    EXPECT_EQ(frames(d, "slot 0; id 1; x 100; y 100; syn; dropped; syn"),
              (std::vector<std::string>{"0.10,0.90,0.00", "resync -"}));
    EXPECT_FALSE(d.touching());
}

// 8 mm of major is one finger, so 160 units at 10 per mm, 16 mm, reads 2.00, and major wins when
// pressure is present too. With no resolution, 1000 units over 36 mm make 222 units about 8 mm, or
// 1.00. The contact sits at 0,0, shown as 0.00,1.00 because y is flipped.
TEST(TouchDecoder, ContactSizeFromWhatTheDeviceReports) {
    struct {
        const char* name;
        bool major, pressure;
        int resolution;
        const char* script;
        const char* expected;
    } cases[] = {
        {"major at the surface's resolution", true, true, 10, "slot 0; id 1; major 160; pressure 255; syn", "0.00,1.00,2.00"},
        {"major without any resolution: the pad is taken as 36 mm wide", true, false, 0,
         "slot 0; id 1; major 222; syn", "0.00,1.00,1.00"},
        {"pressure alone: a quarter of full pressure is a resting finger", false, true, 10,
         "slot 0; id 1; pressure 128; syn", "0.00,1.00,2.01"},
        {"nothing about size: every contact is a finger", false, false, 10, "slot 0; id 1; syn", "0.00,1.00,1.00"},
    };
    for (const auto& c : cases) {
        // Starts from touch_caps and switches the size axes and the resolution per case.
        EvdevCaps caps = touch_caps();
        caps.touch_major.present = c.major;
        caps.pressure.present = c.pressure;
        caps.x.resolution = caps.y.resolution = c.resolution;
        TouchDecoder d(caps);
        const auto got = frames(d, c.script);
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0], c.expected) << c.name;
    }
}

}  // namespace
}  // namespace padlark::testing
