// Button nodes' key events and the remote buttons they stand for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/button_decoder.h"
#include "tests/platform_linux/fake_devices.h"

namespace padlark::testing {
namespace {

using platform::linux_os::ButtonDecoder;
using platform::linux_os::ButtonChange;

// Renders a change as the button's name plus =1 for a press or =0 for a release, the form every
// expectation uses.
std::string describe(const ButtonChange& c) { return std::string(platform::button_name(c.button)) + (c.down ? "=1" : "=0"); }

// Feeds each scripted event to the decoder and logs what it returns: button changes, unmapped
// usages as six hex digits, and on a resync request the releases that resync reports. keys_down
// stands for the device's current key state, or nullptr is passed when can_read_keys is false.
std::vector<std::string> usages(ButtonDecoder& d, const std::string& script, const std::vector<int>& keys_down = {},
                                bool can_read_keys = true) {
    std::vector<std::string> out;
    for (const input_event& e : events(script)) {
        ButtonChange u;
        switch (d.feed(e, &u)) {
            case ButtonDecoder::Result::Button: out.push_back(describe(u)); break;
            case ButtonDecoder::Result::Unmapped: {
                char buf[32];
                std::snprintf(buf, sizeof buf, "unmapped %06x", d.unmapped_usage());
                out.push_back(buf);
                break;
            }
            case ButtonDecoder::Result::NeedsResync: {
                std::uint8_t bits[ButtonDecoder::kKeyBytes] = {};
                // Builds a key bitmap with bit code%8 of byte code/8, so KEY_VOLUMEUP, code 115,
                // sets bit 3 of byte 14.
                for (int code : keys_down) bits[code / 8] |= static_cast<std::uint8_t>(1 << (code % 8));
                // Room for 16 releases, and 16 is the limit resync is given.
                ButtonChange released[16];
                const int n = d.resync(can_read_keys ? bits : nullptr, released, 16);
                for (int i = 0; i < n; ++i) out.push_back("resync " + describe(released[i]));
                break;
            }
            case ButtonDecoder::Result::Nothing: break;
        }
    }
    return out;
}

// A new decoder for each case, so no held key carries over from one case to the next.
TEST(ButtonDecoder, RecordedStreams) {
    const struct {
        const char* name;
        const char* script;
        std::vector<std::string> expected;
    } cases[] = {
        {"play/pause by its scan code", "scan 0xc00cd; key 164 1; syn; scan 0xc00cd; key 164 0; syn",
         {"playpause=1", "playpause=0"}},
        {"the microphone: an unnamed key with its usage", "scan 0xc0004; key 240 1; syn; scan 0xc0004; key 240 0; syn",
         {"siri=1", "siri=0"}},
        {"system main menu on the desktop page", "scan 0x10086; key 139 1; syn", {"menu=1"}},
        {"the kernel's auto-repeat is dropped", "scan 0xc00e9; key 115 1; syn; key 115 2; syn; key 115 2; syn",
         {"volup=1"}},
        {"without a scan code the key stands for its usage", "key 115 1; syn; key 115 0; syn", {"volup=1", "volup=0"}},
        {"a release carries the usage of its press", "scan 0xc0041; key 353 1; syn; scan 0xc0080; key 353 0; syn",
         {"click=1", "click=0"}},
        {"a scan code belongs to its own report only", "scan 0xc00cd; syn; key 30 1; syn", {}},
        {"touch tools and keys without a usage are not buttons", "key 330 1; key 325 1; syn; key 30 1; syn", {}},
        {"a usage no button stands for is named when pressed, not released",
         "scan 0xc0099; key 240 1; syn; scan 0xc0099; key 240 0; syn", {"unmapped 0c0099"}},
        {"a pointer axis on the desktop page is not a button", "scan 0x10030; key 240 1; syn", {}},
        {"a key released without its press seen still releases its button", "scan 0xc00cd; key 164 0; syn",
         {"playpause=0"}},
        {"two keys in one report", "scan 0xc00e9; key 115 1; scan 0xc00ea; key 114 1; syn", {"volup=1", "voldown=1"}},
    };
    for (const auto& c : cases) {
        ButtonDecoder d;
        EXPECT_EQ(usages(d, c.script), c.expected) << c.name;
    }
}

// After the dropped marker the decoder asks for a resync. With only KEY_VOLUMEUP reported down,
// play/pause is released and volume up stays held. The release of play/pause in the same script
// adds no second release.
TEST(ButtonDecoder, LostEventsReleaseTheKeysNoLongerDown) {
    ButtonDecoder d;
    const auto got = usages(d,
                            "scan 0xc00cd; key 164 1; scan 0xc00e9; key 115 1; syn;"
                            "dropped; scan 0xc00cd; key 164 0; syn",
                            {KEY_VOLUMEUP});
    EXPECT_EQ(got, (std::vector<std::string>{"playpause=1", "volup=1", "resync playpause=0"}));
    EXPECT_EQ(d.held(), 1);
}

// When the key state cannot be read, resync releases every held button, leaving none held.
TEST(ButtonDecoder, LostEventsWithoutTheKeyStateReleaseEverything) {
    ButtonDecoder d;
    EXPECT_EQ(usages(d, "scan 0xc0004; key 240 1; syn; dropped; syn", {}, false),
              (std::vector<std::string>{"siri=1", "resync siri=0"}));
    EXPECT_EQ(d.held(), 0);
}

// Two buttons pressed in one report are released in the order they were pressed. A second call
// finds nothing held and returns 0.
TEST(ButtonDecoder, ReleaseAllWhenTheDeviceGoes) {
    ButtonDecoder d;
    usages(d, "scan 0xc0041; key 353 1; scan 0xc0004; key 240 1; syn");
    ButtonChange out[4];
    ASSERT_EQ(d.release_all(out, 4), 2);
    EXPECT_EQ(describe(out[0]), "click=0");
    EXPECT_EQ(describe(out[1]), "siri=0");
    EXPECT_EQ(d.release_all(out, 4), 0);
}

}  // namespace
}  // namespace padlark::testing
