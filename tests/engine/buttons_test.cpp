#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace padlark::testing {
namespace {

using platform::RemoteButton;

class ButtonsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        calls.clear();
        padlark_on_button = [](int pid, int b, int d) {
            calls.push_back("button " + std::to_string(pid) + " " + std::to_string(b) + " " + std::to_string(d));
        };
        padlark_on_voice = [](int pid, int d) { calls.push_back("voice " + std::to_string(pid) + " " + std::to_string(d)); };
    }
    void press(RemoteButton button, bool down, int pid = 788) {
        sim.buttons.press(pid, button, down);
        sim.queue.run_pending();
    }
    static std::vector<std::string> calls;
};
std::vector<std::string> ButtonsTest::calls;

TEST_F(ButtonsTest, VoiceButtonReportsInsteadOfActing) {
    ASSERT_EQ(start("[788]\nbutton_siri = voice:dictate\n"), 0);
    sim.buttons.attach(788);
    at(1000);
    press(RemoteButton::Siri, true);
    press(RemoteButton::Siri, false);
    EXPECT_EQ(calls, (std::vector<std::string>{"button 788 5 1", "voice 788 1", "button 788 5 0", "voice 788 0"}));
    EXPECT_TRUE(effects().empty());
}

// The buttons only the second generation has, with the engine's own defaults (a profile that
// sets none of them): each is reported with its number and does what its default action does.
TEST_F(ButtonsTest, ModelButtonsRunTheirDefaults) {
    struct Case {
        RemoteButton remote_button;
        int button;
        const char* action;  // empty: the press does nothing but report itself
    };
    const Case cases[] = {
        {RemoteButton::Home, 7, "desktop:overview"}, {RemoteButton::Power, 8, ""},
        {RemoteButton::Mute, 9, "media:mute"},       {RemoteButton::Up, 10, "key:up"},
        {RemoteButton::Down, 11, "key:down"},        {RemoteButton::Left, 12, "key:left"},
        {RemoteButton::Right, 13, "key:right"},
    };
    ASSERT_EQ(start("[788]\n"), 0);
    sim.buttons.attach(788);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        std::vector<std::string> expected;
        if (*c.action) {
            at(sim.queue.now() + 1000);
            padlark_engine_run_action(c.action);
            sim.queue.run_pending();
            expected = effects();
            sim.effects.clear();
        }
        at(sim.queue.now() + 1000);
        calls.clear();
        press(c.remote_button, true);
        press(c.remote_button, false);
        const std::string b = "button 788 " + std::to_string(c.button);
        EXPECT_EQ(calls, (std::vector<std::string>{b + " 1", b + " 0"}));
        std::vector<std::string> got = effects();
        sim.effects.clear();
        // Same effects, one second later.
        for (std::string& line : expected) line = std::to_string(std::stoll(line) + 1000) + line.substr(line.find(' '));
        EXPECT_EQ(got, expected);
    }
}

TEST_F(ButtonsTest, ClickHoldsTheMouseWhenTheZoneActionIsALeftClick) {
    ASSERT_EQ(start("[788]\ncenter = mouse:left\nbutton_click = tap\n"), 0);
    sim.buttons.attach(788);
    sim.desktop.position = {50, 60};
    at(1000);
    press(RemoteButton::Click, true);
    press(RemoteButton::Click, false);
    at(1300);
    press(RemoteButton::Click, true);
    press(RemoteButton::Click, false);
    EXPECT_EQ(effects(), (std::vector<std::string>{
                             "1000 mouse down left 50,60 clicks=1", "1000 mouse up left 50,60 clicks=1",
                             "1300 mouse down left 50,60 clicks=2", "1300 mouse up left 50,60 clicks=2"}));
}

// A click marks the touch of its own remote as no tap; a tap settling on another remote at the
// same moment still runs.
TEST_F(ButtonsTest, AClickCancelsOnlyItsOwnRemotesTap) {
    ASSERT_EQ(start("[788]\nup = key:up\n[614]\nbutton_click = mouse:middle\n"), 0);
    attach(1, 788);
    attach(2, 614);
    sim.buttons.attach(614);
    at(1000);
    frame(1, 1, 0.5, 0.9);
    at(1050);
    frame(1, 0, 0, 0);  // a tap in the up zone, settling for 90 ms
    at(1060);
    press(RemoteButton::Click, true, 614);
    press(RemoteButton::Click, false, 614);
    at(1500);
    std::vector<std::string> keys;
    for (const std::string& line : effects())
        if (line.find(" key ") != std::string::npos) keys.push_back(line);
    EXPECT_EQ(keys, (std::vector<std::string>{"1140 key down 126 flags=0xa00000", "1140 key up 126 flags=0xa00000"}));
}

TEST_F(ButtonsTest, LosingTheButtonInterfaceEndsHeldButtonsAndRepeats) {
    ASSERT_EQ(start("[788]\ncenter = mouse:left\nbutton_volup = key:up\n"), 0);
    sim.buttons.attach(788);
    at(1000);
    press(RemoteButton::Click, true);     // holds the left button
    press(RemoteButton::VolumeUp, true);     // starts repeating the up arrow
    sim.effects.clear();
    sim.buttons.detach(788);
    at(3000);
    EXPECT_EQ(effects(), (std::vector<std::string>{"1000 mouse up left 960,540 clicks=1"}));
}

// Each remote has its own Menu double press and its own held-key repeat: what one remote's
// buttons do never completes or ends what another's began.
TEST_F(ButtonsTest, MenuWindowsAndRepeatsBelongToTheirOwnRemote) {
    ASSERT_EQ(start("[788]\nbutton_menu = key:escape\nbutton_menu_double = key:tab\nbutton_volup = key:up\n"
                    "[614]\nbutton_menu = key:escape\nbutton_menu_double = key:tab\nbutton_playpause = key:space\n"),
              0);
    sim.buttons.attach(788);
    sim.buttons.attach(614);
    at(1000);
    press(RemoteButton::Menu, true, 788);  // Menu on one remote, then on the other within the window
    press(RemoteButton::Menu, false, 788);
    at(1100);
    press(RemoteButton::Menu, true, 614);
    press(RemoteButton::Menu, false, 614);
    at(2000);
    press(RemoteButton::VolumeUp, true, 788);  // one remote holds the up arrow; the other presses and lets go
    at(2200);
    press(RemoteButton::PlayPause, true, 614);
    press(RemoteButton::PlayPause, false, 614);
    at(2700);
    press(RemoteButton::VolumeUp, false, 788);
    std::vector<std::string> downs;
    for (const std::string& line : effects())
        if (line.find(" key down ") != std::string::npos) downs.push_back(line);
    EXPECT_EQ(downs, (std::vector<std::string>{
                         "1300 key down 53 flags=0x0",  // each remote's single press, none a double
                         "1400 key down 53 flags=0x0",
                         "2000 key down 126 flags=0xa00000",
                         "2200 key down 49 flags=0x0",
                         "2400 key down 126 flags=0xa00000",  // the repeat goes on
                         "2510 key down 126 flags=0xa00000",
                         "2620 key down 126 flags=0xa00000",
                     }));
}

TEST_F(ButtonsTest, UnlockVoiceSendsBothReportsToMatchingRemotes) {
    ASSERT_EQ(start("[788]\n"), 0);
    sim.voice.add(788);
    sim.voice.add(614);
    sim.voice.add(788, /*status=*/0xe00002c0);
    EXPECT_EQ(padlark_engine_unlock_voice(788), 1);
    EXPECT_EQ(effects(), (std::vector<std::string>{"0 feature 788 0xaf af 0", "0 feature 788 0x99 99,01 0",
                                                   "0 feature 788 0xaf af -536870208",
                                                   "0 feature 788 0x99 99,01 -536870208"}));
    EXPECT_EQ(padlark_engine_unlock_voice(621), 0);
}

}  // namespace
}  // namespace padlark::testing
