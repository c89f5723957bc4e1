// The wlroots backend on a real compositor: a headless Sway, a window that prints what reaches
// it, and the backend (or the padlark-action tool) posting into it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "platform/wayland/typing_keymap.h"
#include "platform/wayland/wayland_client.h"
#include "platform/wayland/wlr_desktop.h"
#include "platform/wayland/wlr_workspace.h"
#include "tests/wayland/sway_session.h"

namespace padlark::testing {
namespace {

using platform::MouseButton;
using platform::Point;
using platform::wayland::WaylandClient;
using platform::wayland::WlrDesktop;
using platform::wayland::WlrWorkspace;

// Modifier flags passed to post_key and post_mouse_button. The expected lines show the backend
// pressing Control_L for kCmd and Shift_L for kShift.
constexpr std::uint64_t kCmd = 0x100000, kShift = 0x20000;

// Fixture for every test here. There is one compositor for the whole run, and each test gets its
// own capture window, Wayland client and wlroots desktop built on that client.
class WlrootsTest : public ::testing::Test {
protected:
    // A function-local static, so the compositor starts on first use and every test in the process
    // shares it. Its 1280x720 size is what the pointer test expects back from main_display and
    // from the clamping to 1279, 0.
    static SwaySession& sway() {
        static SwaySession instance(1280, 720);
        return instance;
    }

    void SetUp() override {
        // A compositor that cannot be found skips the test. One that was found but failed to start
        // fails the test. Either way the session's reason is shown.
        if (sway().missing()) GTEST_SKIP() << sway().why();
        ASSERT_TRUE(sway().ok()) << sway().why();
    }

    // A window in front that has the keyboard, and the backend on its own connection.
    // (A headless seat has a keyboard only once a virtual one exists.)
    void open_window(const std::string& app_id = "org.example.Capture") {
        // Each step is checked before the next: the window is shown, the client connects and
        // offers virtual input, the desktop can post, and then the window reports focus and a
        // keymap.
        window_ = std::make_unique<CaptureWindow>(sway(), app_id);
        ASSERT_TRUE(window_->wait_for_line("ready")) << "the window never showed";
        client_ = std::make_unique<WaylandClient>(sway().display());
        ASSERT_TRUE(client_->ok());
        ASSERT_TRUE(client_->offers_virtual_input());
        desktop_ = std::make_unique<WlrDesktop>(*client_);
        ASSERT_TRUE(desktop_->can_post_events());
        ASSERT_TRUE(window_->wait_for_line("focus in")) << "the window never got the keyboard";
        // Setup returns only once a keymap line has arrived, because the Unicode test takes the
        // first "keymap user" line as the user's keymap and compares against it after typing.
        ASSERT_TRUE(window_->wait_for([](const auto& l) {
            for (const auto& x : l)
                if (x.rfind("keymap ", 0) == 0) return true;
            return false;
        }));
    }

    // Waits until the line appears at or after index from in the window's output. Tests pass the
    // line count taken before their action, so earlier lines do not count. Returns false if
    // wait_for gives up.
    bool has(const std::string& line, std::size_t from = 0) const {
        return window_->wait_for([&](const auto& all) {
            for (std::size_t i = from; i < all.size(); ++i)
                if (all[i] == line) return true;
            return false;
        });
    }

    // Filled by open_window. desktop_ is declared last, so it is destroyed before the client it
    // was built from.
    std::unique_ptr<CaptureWindow> window_;
    std::unique_ptr<WaylandClient> client_;
    std::unique_ptr<WlrDesktop> desktop_;
};

TEST_F(WlrootsTest, ShortcutsArriveWithTheirModifiers) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    // Taking the line count before posting makes lines_from look only at what this test caused.
    const std::size_t start = window_->lines().size();
    desktop_->post_key(8, true, kCmd);  // cmd+c
    desktop_->post_key(8, false, kCmd);
    desktop_->post_key(21, true, kCmd | kShift);  // cmd+shift+4
    desktop_->post_key(21, false, kCmd | kShift);
    // Ten lines are awaited because each shortcut gives its key plus a press and release of every
    // modifier: four lines for cmd+c and six for cmd+shift+4.
    ASSERT_TRUE(window_->wait_for([&](const auto&) { return window_->lines_from(start, "key ").size() >= 10; }));
    const auto keys = window_->lines_from(start, "key ");
    // Modifiers go down before the key and come up after it in reverse order, Shift_L before
    // Control_L. The shifted key code 21 arrives as the symbol dollar.
    const std::vector<std::string> expected = {
        "key down Control_L mods=-",       "key down c mods=ctrl",
        "key up c mods=ctrl",              "key up Control_L mods=ctrl",
        "key down Control_L mods=-",       "key down Shift_L mods=ctrl",
        "key down dollar mods=ctrl+shift", "key up dollar mods=ctrl+shift",
        "key up Shift_L mods=ctrl+shift",  "key up Control_L mods=ctrl",
    };
    EXPECT_EQ(keys, expected);
}

TEST_F(WlrootsTest, UnicodeTextArrivesExactlyAndTheKeymapIsGivenBack) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    // The last keymap the window saw before typing is the user's. Typing must end with exactly
    // that keymap in place again.
    const auto before = window_->lines_from(0, "keymap user");
    ASSERT_FALSE(before.empty());
    const std::size_t start = window_->lines().size();
    const std::string text = "héllo wörld ✓";
    desktop_->type_text(text.c_str());
    // typed_since gathers the text the window received after start, and it must equal the input
    // byte for byte.
    ASSERT_TRUE(window_->wait_for([&](const auto&) { return window_->typed_since(start) == text; }))
        << "typed: " << window_->typed_since(start);
    // After start, the last keymap line must be the user's one again, and a typing keymap must
    // have been installed in between.
    ASSERT_TRUE(window_->wait_for([&](const auto&) {
        const auto maps = window_->lines_from(start, "keymap ");
        return !maps.empty() && maps.back() == before.back();
    })) << "the user's keymap came back";
    EXPECT_FALSE(window_->lines_from(start, "keymap typing").empty());

    // Keys after typing are the user's again.
    const std::size_t after = window_->lines().size();
    // Key code 0 with no modifiers must arrive as the text a under the restored keymap, which
    // shows the typing keymap no longer applies.
    desktop_->post_key(0, true, 0);
    desktop_->post_key(0, false, 0);
    EXPECT_TRUE(has("text a", after));
}

TEST_F(WlrootsTest, TextWithMoreCharactersThanOneKeymapHoldsIsTypedInChunks) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    std::string text;
    // Room for two UTF-8 bytes and the terminating NUL.
    char buf[8];
    // 160 distinct Greek and Cyrillic letters, then the first ones again.
    for (unsigned cp = 0x0410; cp < 0x0410 + 160; ++cp) {
        // Each code point here is below 0x800, so it takes two UTF-8 bytes: a lead byte 0xC0 | (cp
        // >> 6) and a continuation byte 0x80 | (cp & 0x3F). For 0x0410 that gives D0 90.
        std::snprintf(buf, sizeof buf, "%c%c", static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)));
        text += buf;
    }
    text += "Ab ✓";
    const std::size_t start = window_->lines().size();
    desktop_->type_text(text.c_str());
    EXPECT_TRUE(window_->wait_for([&](const auto&) { return window_->typed_since(start) == text; }))
        << "typed: " << window_->typed_since(start);
    // At least two typing keymaps after start shows the text was split across keymaps rather than
    // typed under one.
    EXPECT_GE(window_->lines_from(start, "keymap typing").size(), 2u);
}

TEST_F(WlrootsTest, PointerMovesRelativelyFromItsEstimateAndStaysOnTheOutputs) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    const std::size_t start = window_->lines().size();
    // On a 1280x720 output the estimate starts at the middle, 640, 360. The relative move of 60,
    // 40 then lands on 700, 400.
    desktop_->post_mouse_move(Point{700, 400}, false, 60, 40);
    EXPECT_TRUE(has("motion 700 400", start)) << "first synced to the middle, then moved";
    // A target far past the right edge and above the top is clamped to the last column and the
    // first row, 1279 and 0. pointer() then reports the same clamped estimate.
    desktop_->post_mouse_move(Point{5000, -50}, false, 0, 0);
    EXPECT_TRUE(has("motion 1279 0", start));
    EXPECT_EQ(desktop_->pointer().x, 1279);
    EXPECT_EQ(desktop_->pointer().y, 0);
    desktop_->warp(Point{100, 100});
    EXPECT_TRUE(has("motion 100 100", start));
    platform::Rect main = desktop_->main_display();
    EXPECT_EQ(main.w, 1280);
    EXPECT_EQ(main.h, 720);
    // 1300 lies past the 1280-pixel width, so no display contains the point.
    EXPECT_FALSE(desktop_->display_containing(Point{1300, 10}, nullptr));
}

TEST_F(WlrootsTest, ClicksCarryTheirModifiersAndLandWhereAsked) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    const std::size_t start = window_->lines().size();
    // All four events ask for 300, 200, so the pointer moves there first. Control is held only
    // around the left click, and the middle click carries no modifiers.
    desktop_->post_mouse_button(MouseButton::Left, true, Point{300, 200}, 1, kCmd);
    desktop_->post_mouse_button(MouseButton::Left, false, Point{300, 200}, 1, kCmd);
    desktop_->post_mouse_button(MouseButton::Middle, true, Point{300, 200}, 1, 0);
    desktop_->post_mouse_button(MouseButton::Middle, false, Point{300, 200}, 1, 0);
    // Buttons arrive as the codes from linux/input-event-codes.h: 272 is BTN_LEFT and 274 is
    // BTN_MIDDLE. Waiting for the last event means all earlier ones are in.
    ASSERT_TRUE(has("button 274 up", start));
    std::vector<std::string> seen;
    // Collects from all lines, not just those after start, and then compares only the tail, so
    // lines from setup do not matter.
    for (const auto& l : window_->lines())
        if (l.rfind("button", 0) == 0 || l.rfind("key", 0) == 0 || l.rfind("motion", 0) == 0) seen.push_back(l);
    const std::vector<std::string> tail = {"motion 300 200",  "key down Control_L mods=-", "button 272 down",
                                           "button 272 up",   "key up Control_L mods=ctrl", "button 274 down",
                                           "button 274 up"};
    // Guarantees the subtraction below cannot move before begin().
    ASSERT_GE(seen.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(seen.end() - static_cast<long>(tail.size()), seen.end()), tail);
}

TEST_F(WlrootsTest, ScrollingSendsWholeWheelStepsAndKeepsTheRemainder) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    const std::size_t start = window_->lines().size();
    // Here 40 units make one wheel step, so 120 is three steps. Upward scroll is reported with a
    // negative discrete value, hence discrete 0 -3.
    desktop_->post_scroll(120);  // three steps up
    // The 20 is kept as a remainder and sends nothing. The next 20 brings it to 40, one step,
    // which gives discrete 0 -1.
    desktop_->post_scroll(20);   // half a step: nothing yet
    desktop_->post_scroll(20);   // the other half
    // -40 is exactly one step the other way, discrete 0 1, and it is the last line awaited.
    desktop_->post_scroll(-40);  // one step down
    ASSERT_TRUE(has("discrete 0 1", start));
    EXPECT_EQ(window_->lines_from(start, "discrete "),
              (std::vector<std::string>{"discrete 0 -3", "discrete 0 -1", "discrete 0 1"}));
}

TEST_F(WlrootsTest, MediaKeysArriveAsTheirSymbols) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    const std::size_t start = window_->lines().size();
    // Pairs of the backend's media type numbers with the key symbol the window must report for
    // each. Only the release line is checked, and it must carry no modifiers.
    const struct {
        int type;
        const char* sym;
    } cases[] = {{16, "XF86AudioPlay"}, {0, "XF86AudioRaiseVolume"}, {7, "XF86AudioMute"}, {19, "XF86AudioNext"}};
    for (const auto& c : cases) {
        desktop_->post_media(c.type, true);
        desktop_->post_media(c.type, false);
        EXPECT_TRUE(has(std::string("key up ") + c.sym + " mods=-", start)) << c.sym;
    }
}

TEST_F(WlrootsTest, TheFrontmostAppFollowsFocusAsADesktopEntryId) {
    ASSERT_NO_FATAL_FAILURE(open_window("org.example.First"));
    // The workspace reads toplevels through the same client connection the desktop uses.
    WlrWorkspace workspace(*client_);
    ASSERT_TRUE(workspace.available());
    char id[128] = {};
    ASSERT_TRUE(workspace.frontmost_app(id, sizeof id));
    EXPECT_STREQ(id, "org.example.First");

    // Opening a second window moves focus to it, so frontmost_app must change without any other
    // call.
    CaptureWindow second(sway(), "org.example.Second.desktop");
    ASSERT_TRUE(second.wait_for_line("focus in"));
    ASSERT_TRUE(workspace.frontmost_app(id, sizeof id));
    EXPECT_STREQ(id, "org.example.Second") << "a desktop file name reduces to its entry id";

    // The Apps page offers every toplevel, by the same ids the rules use.
    std::vector<std::string> listed;
    // The order of running_applications is not checked, so the ids are sorted before comparing.
    for (const auto& app : workspace.running_applications()) listed.push_back(app.id);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"org.example.First", "org.example.Second"}));

    // Focus is moved back with a compositor command. Waiting until the first window's latest line
    // is focus in makes sure the change happened before frontmost_app is asked again.
    ASSERT_TRUE(sway().command("'[app_id=\"org.example.First\"] focus'"));
    ASSERT_TRUE(window_->wait_for([&](const auto& l) { return !l.empty() && l.back() == "focus in"; }));
    ASSERT_TRUE(workspace.frontmost_app(id, sizeof id));
    EXPECT_STREQ(id, "org.example.First");
}

TEST_F(WlrootsTest, TheActionToolExplainsItsChoiceAndPostsIntoTheWindow) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    const std::size_t start = window_->lines().size();
    // The process id keeps parallel runs from sharing one output file.
    const std::string out = std::string("/tmp/padlark-action-wl-") + std::to_string(getpid());
    // DISPLAY and PADLARK_BACKEND are removed and the session type is set to Wayland, so the tool
    // must pick wlroots from the environment alone. Both output streams go to the file.
    const std::string command = std::string("env -u DISPLAY -u PADLARK_BACKEND XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY='") +
                                sway().display() + "' '" PADLARK_ACTION_BIN
                                "' --explain key:cmd+c 'key:cmd+shift+21' mouse:right >'" + out + "' 2>&1";
    // The tool exits non-zero when no backend can be chosen or input cannot be posted, so 0 here
    // confirms both.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::FILE* f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[4096] = {};
    // Reads at most 4095 bytes, which leaves the buffer NUL-terminated. The text is only searched,
    // so longer output would only lose its end.
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::remove(out.c_str());
    const std::string explained(buf, n);
    EXPECT_NE(explained.find("backend: wlroots"), std::string::npos) << explained;
    EXPECT_NE(explained.find("frontmost app: org.example.Capture"), std::string::npos) << explained;
    // key:cmd+shift+21 gives the same dollar as the backend test, and mouse:right arrives as
    // button 273, which is BTN_RIGHT.
    EXPECT_TRUE(has("key down c mods=ctrl", start));
    EXPECT_TRUE(has("key down dollar mods=ctrl+shift", start));
    EXPECT_TRUE(has("button 273 up", start));
}

}  // namespace
}  // namespace padlark::testing
