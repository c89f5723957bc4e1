// Which HID usages are the remote's buttons, which are worth a log line, and which are not ours.
#include <gtest/gtest.h>

#include "platform/hid_usage.h"

namespace padlark::platform {
namespace {

TEST(HidUsage, EachUsageIsAButtonUnmappedOrNotOurs) {
    const struct Case {
        std::uint32_t page, usage;
        UsageKind kind;
        RemoteButton button;  // for a Button
    } cases[] = {
        {0x0C, 0x41, UsageKind::Button, RemoteButton::Click},
        {0x0C, 0x80, UsageKind::Button, RemoteButton::Click},
        {0x01, 0x86, UsageKind::Button, RemoteButton::Menu},
        {0x0C, 0x40, UsageKind::Button, RemoteButton::Menu},
        {0x0C, 0xCD, UsageKind::Button, RemoteButton::PlayPause},
        {0x0C, 0xE9, UsageKind::Button, RemoteButton::VolumeUp},
        {0x0C, 0xEA, UsageKind::Button, RemoteButton::VolumeDown},
        {0x0C, 0x04, UsageKind::Button, RemoteButton::Siri},
        {0x0C, 0x223, UsageKind::Button, RemoteButton::Home},
        {0x0C, 0x30, UsageKind::Button, RemoteButton::Power},
        {0x0C, 0xE2, UsageKind::Button, RemoteButton::Mute},
        {0x0C, 0x42, UsageKind::Button, RemoteButton::Up},
        {0x0C, 0x43, UsageKind::Button, RemoteButton::Down},
        {0x0C, 0x44, UsageKind::Button, RemoteButton::Left},
        {0x0C, 0x45, UsageKind::Button, RemoteButton::Right},
        {0x0C, 0x99, UsageKind::Unmapped, {}},
        {0x01, 0x85, UsageKind::Unmapped, {}},  // a desktop page usage that is no axis
        {0x01, 0x30, UsageKind::NotAButton, {}},  // X
        {0x01, 0x38, UsageKind::NotAButton, {}},  // Wheel
        {0x09, 0x01, UsageKind::NotAButton, {}},  // the button page
        {0x0D, 0x42, UsageKind::NotAButton, {}},  // digitizer tip switch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.page << ":" << c.usage);
        RemoteButton got = RemoteButton::Right;
        EXPECT_EQ(button_of_usage(c.page, c.usage, &got), c.kind);
        if (c.kind == UsageKind::Button) {
            EXPECT_EQ(button_name(got), button_name(c.button));
        }
    }
}

// Every button has a usage that stands for it, so each can come through a key node.
TEST(HidUsage, EveryButtonHasAUsage) {
    bool seen[kRemoteButtons] = {};
    for (std::uint32_t page : {0x01u, 0x0Cu})
        for (std::uint32_t usage = 0; usage < 0x400; ++usage) {
            RemoteButton b;
            if (button_of_usage(page, usage, &b) == UsageKind::Button) seen[static_cast<int>(b)] = true;
        }
    for (int i = 0; i < kRemoteButtons; ++i) EXPECT_TRUE(seen[i]) << button_name(static_cast<RemoteButton>(i));
}

}  // namespace
}  // namespace padlark::platform
