/*
 * Runs action strings through the engine on the simulated platform and checks the events they
 * post, in order, along with the exact error lines they write to stderr. ActionTest puts the
 * simulated pointer at a known spot. Each table row clears the effect record and captures stderr
 * before padlark_engine_run_action runs. Other tests parse actions without running them, install a
 * desktop's own shortcut table, run an overlong shell command, time click pairs against the
 * double-click limits, and route volume steps by the app in front.
 */
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace padlark::testing {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class ActionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Every mouse action below warps to this point first, so the effect lines read 100,200.
        sim.desktop.position = {100, 200};
    }
};

// One table row: the action string, the effect lines it should post in order, and the exact stderr
// text, which is empty when nothing is wrong.
struct ActionCase {
    const char* action;
    std::vector<std::string> effects;
    const char* error;
};

TEST_F(ActionTest, ActionStringsPostTheirEventsOrSayWhatIsWrong) {
    // The rows expect modifier names in lower case only, a later key name to replace an earlier
    // one, unknown names to be skipped once some key is found, a leading number to count as a key
    // code, and empty pieces between plus signs to be ignored. A mouse action sets each modifier's
    // bit as that key goes down and clears it as the key comes up.
    const ActionCase cases[] = {
        {"key:cmd+shift+21", {"0 key down 21 flags=0x120000", "0 key up 21 flags=0x120000"}, ""},
        {"key:ctrl+left", {"0 key down 123 flags=0xa40000", "0 key up 123 flags=0xa40000"}, ""},
        {"key:opt+space", {"0 key down 49 flags=0x80000", "0 key up 49 flags=0x80000"}, ""},
        {"key:cmd", {}, "bad key action key:cmd\n"},
        {"key:foo", {}, "bad key action key:foo\n"},
        {"key:up+return", {"0 key down 36 flags=0x0", "0 key up 36 flags=0x0"}, ""},
        {"key:return+zz", {"0 key down 36 flags=0x0", "0 key up 36 flags=0x0"}, ""},
        {"key:CMD+c", {"0 key down 8 flags=0x0", "0 key up 8 flags=0x0"}, ""},
        {"key:12abc", {"0 key down 12 flags=0x0", "0 key up 12 flags=0x0"}, ""},
        {"key:++116++", {"0 key down 116 flags=0x0", "0 key up 116 flags=0x0"}, ""},
        {"mouse:cmd+shift+left",
         {"0 warp 100,200", "0 key down 55 flags=0x100000", "0 key down 56 flags=0x120000",
          "0 mouse down left 100,200 clicks=1 flags=0x120000", "0 mouse up left 100,200 clicks=1 flags=0x120000",
          "0 key up 56 flags=0x100000", "0 key up 55 flags=0x0"},
         ""},
        {"mouse:ctrl+alt+right",
         {"0 warp 100,200", "0 key down 58 flags=0x80000", "0 key down 59 flags=0xc0000",
          "0 mouse down right 100,200 clicks=1 flags=0xc0000", "0 mouse up right 100,200 clicks=1 flags=0xc0000",
          "0 key up 59 flags=0x80000", "0 key up 58 flags=0x0"},
         ""},
        {"mouse:double",
         {"0 warp 100,200", "0 mouse down left 100,200 clicks=1", "0 mouse up left 100,200 clicks=1",
          "0 mouse down left 100,200 clicks=2", "0 mouse up left 100,200 clicks=2"},
         ""},
        {"mouse:foo+middle", {"0 warp 100,200", "0 mouse down middle 100,200 clicks=1", "0 mouse up middle 100,200 clicks=1"}, ""},
        {"mouse:triple", {"0 warp 100,200"}, "unknown mouse action triple\n"},
        {"media:mute", {"0 media down 7", "0 media up 7"}, ""},
        {"media:brightdown", {"0 media down 3", "0 media up 3"}, ""},
        {"media:eject", {}, "unknown media key eject\n"},
        {"volume:up", {}, "unknown action volume:up\n"},
        {"tap", {}, "unknown action tap\n"},
        {"voice:dictate", {}, "unknown action voice:dictate\n"},
        {"Key:up", {}, "unknown action Key:up\n"},
        {"", {}, ""},
        {"key:super+116", {"0 key down 116 flags=0x1000000", "0 key up 116 flags=0x1000000"}, ""},
        {"mouse:super+left",
         {"0 warp 100,200", "0 key down 127 flags=0x1000000", "0 mouse down left 100,200 clicks=1 flags=0x1000000",
          "0 mouse up left 100,200 clicks=1 flags=0x1000000", "0 key up 127 flags=0x0"},
         ""},
        // The desktop's commands, on a desktop that says nothing of its keys: the usual ones.
        {"desktop:left", {"0 key down 123 flags=0xac0000", "0 key up 123 flags=0xac0000"}, ""},
        {"desktop:right", {"0 key down 124 flags=0xac0000", "0 key up 124 flags=0xac0000"}, ""},
        {"desktop:overview", {"0 key down 127 flags=0x0", "0 key up 127 flags=0x0"}, ""},
        {"desktop:apps", {}, "this desktop has no shortcut for desktop:apps\n"},
        {"desktop:up", {}, "unknown desktop action desktop:up\n"},
        {"desktop:", {}, "unknown desktop action desktop:\n"},
        {"shell:", {"0 shell () >/dev/null 2>&1 &"}, ""},
        {"shell:open -a 'x y'", {"0 shell (open -a 'x y') >/dev/null 2>&1 &"}, ""},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.action);
        // Clearing first keeps one row's effects out of the next. The leading 0 on every line is
        // the simulated time, which no row advances.
        sim.effects.clear();
        CaptureStderr();
        padlark_engine_run_action(c.action);
        EXPECT_EQ(GetCapturedStderr(), c.error);
        EXPECT_EQ(effects(), c.effects);
    }
}

// What a button does with an action besides running it: the kinds only buttons take, whether
// holding the button repeats it, and which click the click button holds down instead.
TEST(ActionParser, ButtonKindsRepeatsAndTheHeldLeftClick) {
    using engine::ActionKind;
    // repeats says whether holding a button re-runs the action. holds_left says whether the click
    // button keeps the left button down instead of clicking, which only a bare mouse:left does.
    struct Case {
        const char* text;
        ActionKind kind;
        bool repeats;
        bool holds_left;
    };
    const Case cases[] = {
        {"key:up", ActionKind::key, true, false},
        {"key:nothing", ActionKind::bad, true, false},  // repeats its complaint, as it always did
        {"media:volup", ActionKind::media, true, false},
        {"media:brightdown", ActionKind::media, true, false},
        {"media:mute", ActionKind::media, false, false},
        {"volume:up", ActionKind::volume, false, false},  // the button's own repeat steps the volume
        {"volume:sideways", ActionKind::bad, false, false},
        {"tap", ActionKind::tap, false, false},
        {"taps", ActionKind::bad, false, false},
        {"voice:dictate", ActionKind::voice, false, false},
        {"mouse:left", ActionKind::mouse, false, true},
        {"mouse:shift+left", ActionKind::mouse, false, false},
        {"mouse:double", ActionKind::mouse, false, false},
        {"mouse:right", ActionKind::mouse, false, false},
        {"shell:true", ActionKind::shell, false, false},
        {"desktop:overview", ActionKind::desktop, false, false},
        {"", ActionKind::none, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        engine::typed_action a;
        engine::parse_action(c.text, &a);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.repeats, c.repeats);
        EXPECT_EQ(engine::is_plain_left_click(a), c.holds_left);
        // Parsing keeps the whole original text, even for bad and empty actions.
        EXPECT_EQ(a.text, c.text);
    }
    // The volume direction is kept in the up field, not in the kind.
    engine::typed_action up, down;
    engine::parse_action("volume:up", &up);
    engine::parse_action("volume:down", &down);
    EXPECT_TRUE(up.up);
    EXPECT_FALSE(down.up);
}

// A desktop that names its own keys: those are pressed, and a command it binds nothing to
// presses nothing.
TEST_F(ActionTest, DesktopActionsPressTheKeysTheDesktopNames) {
    // Binds only two commands. Returning an empty string for the rest is what makes the engine
    // report that the desktop has no shortcut.
    struct Named final : platform::DesktopShortcuts {
        const char* shortcut(platform::DesktopCommand command) override {
            switch (command) {
                case platform::DesktopCommand::WorkspaceLeft: return "key:super+116";
                case platform::DesktopCommand::AppWindows: return "key:super+0";
                default: return "";
            }
        }
    } named;
    // Installs the table in the shared platform state, so it has to be cleared before the test
    // ends. The checks below are EXPECT rather than ASSERT, so a failing row still reaches the
    // reset.
    platform::current().shortcuts = &named;
    const ActionCase cases[] = {
        {"desktop:left", {"0 key down 116 flags=0x1000000", "0 key up 116 flags=0x1000000"}, ""},
        {"desktop:apps", {"0 key down 0 flags=0x1000000", "0 key up 0 flags=0x1000000"}, ""},
        {"desktop:overview", {}, "this desktop has no shortcut for desktop:overview\n"},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.action);
        sim.effects.clear();
        CaptureStderr();
        padlark_engine_run_action(c.action);
        EXPECT_EQ(GetCapturedStderr(), c.error);
        EXPECT_EQ(effects(), c.effects);
    }
    platform::current().shortcuts = nullptr;
}

TEST_F(ActionTest, LongShellCommandsAreCutToTheCommandLineLimit) {
    // 5000 bytes is far past the line limit. A single effect shows the command still runs, cut
    // short rather than refused.
    std::string action = "shell:" + std::string(5000, 'x');
    padlark_engine_run_action(action.c_str());
    ASSERT_EQ(sim.effects.size(), 1u);
    // The whole line is limited to 2047 bytes; the effect record keeps its own shorter prefix.
    EXPECT_EQ(std::string(sim.effects[0].text).substr(0, 3), "(xx");
}

struct ClickCase {
    double gap_ms;
    double dx;
    int second_clicks;
};

TEST_F(ActionTest, EngineClicksCountAsDoubleClicksWithin450msAnd8Points) {
    // Each row gives the gap in ms, the horizontal move in points, and the click count the second
    // click should carry. 300 ms with no move pairs up, 500 ms or a 10-point move does not, and
    // 449 ms with 7.9 points falls just inside both limits.
    const ClickCase cases[] = {{300, 0, 2}, {500, 0, 1}, {300, 10, 1}, {449, 7.9, 2}};
    double t = 0;
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.gap_ms);
        // Two seconds between rows keeps each row's first click from pairing with the previous
        // row's clicks.
        t += 2000;
        at(t);
        sim.desktop.position = {100, 100};
        // 1 presses and 0 releases. This first pair's effects are cleared below, so only the
        // second pair is checked.
        engine::post_mouse_button(1, sim.queue.now());
        engine::post_mouse_button(0, sim.queue.now());
        at(t + c.gap_ms);
        sim.desktop.position = {100 + c.dx, 100};
        sim.effects.clear();
        engine::post_mouse_button(1, sim.queue.now());
        engine::post_mouse_button(0, sim.queue.now());
        ASSERT_EQ(sim.effects.size(), 2u);
        EXPECT_EQ(sim.effects[0].clicks, c.second_clicks);
        EXPECT_EQ(sim.effects[1].clicks, c.second_clicks);  // a release keeps its press's count
    }
}

TEST_F(ActionTest, VolumeStepsGoToThePlayerAsKeysAndElsewhereAsMediaKeys) {
    // With this player in front, the step is posted as a key with modifiers. With another app in
    // front, it becomes a media key press and release.
    sim.workspace.front = "org.videolan.VLC";
    engine::volume_step(1);
    sim.workspace.front = "org.gnome.Music";
    engine::volume_step(0);
    EXPECT_EQ(effects(), (std::vector<std::string>{"0 key down 126 flags=0xb00000", "0 key up 126 flags=0xb00000",
                                                   "0 media down 1", "0 media up 1"}));
}

}  // namespace
}  // namespace padlark::testing
