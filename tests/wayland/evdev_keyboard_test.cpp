// Keys by evdev code: modifiers held around a key, counted so nothing is pressed or released
// twice, and keys that go by symbol.
#include "platform/linux/evdev_keyboard.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace padlark::testing {
namespace {

using platform::linux_os::EvdevKeyboard;

constexpr std::uint64_t kCmd = 0x100000, kShift = 0x20000, kAlt = 0x80000, kCtrl = 0x40000, kArrow = 0xa00000;

class Recorder final : public platform::linux_os::EvdevKeySink {
public:
    void evdev_key(int code, bool down) override { log.push_back((down ? "+" : "-") + std::to_string(code)); }
    int code_for_symbol(unsigned long, int evdev_code) override { return symbol_code ? symbol_code : evdev_code; }
    std::vector<std::string> log;
    int symbol_code = 0;
};

std::string seq(const std::vector<std::string>& log) {
    std::string s;
    for (const auto& e : log) s += (s.empty() ? "" : " ") + e;
    return s;
}

TEST(EvdevKeyboard, KeysWithTheirModifiers) {
    const struct {
        int vk;
        std::uint64_t flags;
        const char* expected;
    } cases[] = {
        {8, kCmd, "+29 +46 -46 -29"},                    // cmd+c: Control, c
        {21, kCmd | kShift, "+29 +42 +5 -5 -42 -29"},    // cmd+shift+4
        {8, kCmd | kCtrl, "+29 +46 -46 -29"},            // both mean Control: pressed once
        {48, kCtrl | kShift | kAlt, "+29 +42 +56 +15 -15 -56 -42 -29"},
        {123, kArrow, "+105 -105"},                      // the arrow flags hold nothing
        {36, 0, "+28 -28"},
    };
    for (const auto& c : cases) {
        Recorder r;
        EvdevKeyboard keys(r);
        EXPECT_TRUE(keys.post_key(c.vk, true, c.flags));
        EXPECT_TRUE(keys.post_key(c.vk, false, c.flags));
        EXPECT_EQ(seq(r.log), c.expected) << "virtual key " << c.vk;
    }
}

TEST(EvdevKeyboard, AnExplicitModifierPressIsNotRepeatedOrReleasedEarly) {
    Recorder r;
    EvdevKeyboard keys(r);
    keys.post_key(56, true, kShift);   // Shift key down, as a modified click presses it
    keys.post_key(0, true, kShift);    // shift+a: Shift is held already
    keys.post_key(0, false, kShift);
    EXPECT_EQ(keys.held(KEY_LEFTSHIFT), 1);
    keys.post_key(56, false, 0);
    EXPECT_EQ(seq(r.log), "+42 +30 -30 -42");
}

TEST(EvdevKeyboard, ButtonsHoldTheirModifiersAndReleaseAllLetsGo) {
    Recorder r;
    EvdevKeyboard keys(r);
    keys.hold_for_button(0, true, kCmd | kAlt);
    EXPECT_EQ(seq(r.log), "+29 +56");
    keys.hold_for_button(0, false, kCmd | kAlt);
    EXPECT_EQ(seq(r.log), "+29 +56 -56 -29");
    r.log.clear();
    keys.post_key(8, true, kCmd);  // left down
    keys.release_all();
    EXPECT_EQ(seq(r.log), "+29 +46 -46 -29");
    EXPECT_EQ(keys.held(KEY_LEFTCTRL), 0);
}

TEST(EvdevKeyboard, UnknownKeysPostNothingAndSymbolKeysReleaseWhereTheyWentDown) {
    Recorder r;
    EvdevKeyboard keys(r);
    EXPECT_FALSE(keys.post_key(52, true, kCmd)) << "no Linux key sits at 52";
    EXPECT_FALSE(keys.post_key(500, true, 0));
    EXPECT_TRUE(r.log.empty());
    r.symbol_code = 191;  // the keymap carries F13 on another key
    keys.post_key(105, true, 0);
    r.symbol_code = 0;
    keys.post_key(105, false, 0);
    EXPECT_EQ(seq(r.log), "+191 -191");
    EXPECT_EQ(EvdevKeyboard::media_code(16), KEY_PLAYPAUSE);
    EXPECT_EQ(EvdevKeyboard::media_code(5), 0);
}

}  // namespace
}  // namespace padlark::testing
