// The X11 desktop against a real X server: what a window receives is what the actions meant.
// gtest comes before Xlib, whose macros (None, Bool) clash with its names.
#include "tests/platform_linux/x11_fixture.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include "platform/key_table.h"

namespace padlark::testing {
namespace {

using platform::MouseButton;
using platform::Point;
using platform::Rect;

// Modifier bits in the flags word given to post_key and post_mouse_button; the cases expect both
// kCmd and kCtrl to arrive as Control.
constexpr std::uint64_t kCmd = 0x100000, kShift = 0x20000, kAlt = 0x80000, kCtrl = 0x40000;
// Two bits carried by arrow keys; the "up" case shows they add no modifier to what the window
// sees.
constexpr std::uint64_t kArrowBits = 0x800000 | 0x200000;

// True once a release of keysym follows a press of it; a release seen before any press does not
// count.
bool pressed_and_released(const std::vector<Received>& events, unsigned long keysym) {
    bool down = false;
    for (const Received& r : events) {
        if (r.keysym != keysym) continue;
        if (r.type == KeyPress) down = true;
        if (r.type == KeyRelease && down) return true;
    }
    return false;
}

struct KeyCase {
    const char* name;
    int virtual_key;
    std::uint64_t flags;
    unsigned long keysym;  // unshifted, US layout
    unsigned state;        // modifiers the window sees with the key press
};

class X11KeyTest : public X11Test, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(X11KeyTest, KeyArrivesWithItsModifiersAndLeavesNoneHeld) {
    const KeyCase& c = GetParam();
    // Down and up are posted with the same flags, so any modifier pressed for the key must be
    // released by the key-up.
    desktop_->post_key(c.virtual_key, true, c.flags);
    desktop_->post_key(c.virtual_key, false, c.flags);
    ASSERT_TRUE(receiver_->wait_for([&](const auto& ev) { return pressed_and_released(ev, c.keysym); }))
        << c.name;
    // Waits 50 ms more so that stray presses or releases after the key's release are counted too.
    receiver_->settle(50);

    const Received* press = nullptr;
    int presses = 0, releases = 0;
    for (const Received& r : receiver_->events()) {
        if (r.type == KeyPress) ++presses;
        if (r.type == KeyRelease) ++releases;
        // Keeps the last press of the keysym; modifier keys pressed for it are counted among
        // presses and releases as well.
        if (r.type == KeyPress && r.keysym == c.keysym) press = &r;
    }
    ASSERT_NE(press, nullptr);
    // Only Control, Shift and Mod1 are compared, so other state bits, such as lock modifiers, do
    // not matter.
    EXPECT_EQ(press->state & (ControlMask | ShiftMask | Mod1Mask), c.state) << c.name;
    EXPECT_EQ(presses, releases) << c.name << ": every key that went down came up";
    // Posting must not have raised any X protocol error.
    EXPECT_EQ(x_->error_count(), 0u);
}

// Names take the form vk<key>_<index>. gtest allows only letters, digits and underscores, which
// case names like "cmd+c" break, and the index keeps apart two cases that share a virtual key.
INSTANTIATE_TEST_SUITE_P(
    Keys, X11KeyTest,
    ::testing::Values(KeyCase{"a", 0, 0, XK_a, 0},                                          //
                      KeyCase{"cmd+c", 8, kCmd, XK_c, ControlMask},                          //
                      KeyCase{"cmd+shift+4", 21, kCmd | kShift, XK_4, ControlMask | ShiftMask},
                      KeyCase{"ctrl+left", 123, kCtrl | kArrowBits, XK_Left, ControlMask},   //
                      KeyCase{"up (arrow bits only)", 126, kArrowBits, XK_Up, 0},            //
                      KeyCase{"alt+space", 49, kAlt, XK_space, Mod1Mask},                    //
                      KeyCase{"ctrl+shift+tab", 48, kCtrl | kShift, XK_Tab, ControlMask | ShiftMask},
                      KeyCase{"cmd+ctrl+q: one Control", 12, kCmd | kCtrl, XK_q, ControlMask},
                      KeyCase{"return", 36, 0, XK_Return, 0},                                //
                      KeyCase{"escape", 53, 0, XK_Escape, 0},                                //
                      KeyCase{"delete", 51, 0, XK_BackSpace, 0},                             //
                      KeyCase{"forward delete", 117, 0, XK_Delete, 0},                       //
                      KeyCase{"page up", 116, 0, XK_Prior, 0},                               //
                      KeyCase{"page down", 121, 0, XK_Next, 0},                              //
                      KeyCase{"home", 115, 0, XK_Home, 0},                                   //
                      KeyCase{"end", 119, 0, XK_End, 0},                                     //
                      KeyCase{"f13 (no key carries it here)", 105, 0, XK_F13, 0},            //
                      KeyCase{"cmd+f17", 64, kCmd, XK_F17, ControlMask},                     //
                      KeyCase{"f", 3, 0, XK_f, 0},                                           //
                      KeyCase{"m", 46, 0, XK_m, 0},                                          //
                      KeyCase{"j", 38, 0, XK_j, 0},                                          //
                      KeyCase{"p", 35, 0, XK_p, 0},                                          //
                      KeyCase{"minus", 27, 0, XK_minus, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return "vk" + std::to_string(info.param.virtual_key) + "_" + std::to_string(info.index); });

TEST_F(X11Test, EveryPositionalKeyHasAKeycodeOnTheEvdevKeymap) {
    int count = 0;
    const platform::linux_os::KeyEntry* table = platform::linux_os::key_table(&count);
    for (int i = 0; i < count; ++i) {
        // Every other entry must map to a nonzero keycode in the server's keymap.
        if (table[i].by_symbol) continue;  // those may be typed through a spare keycode instead
        EXPECT_NE(desktop_->keyboard().keycode(table[i].virtual_key), 0u) << "virtual key " << table[i].virtual_key;
    }
}

TEST_F(X11Test, UnknownVirtualKeyPostsNothing) {
    // Virtual key 300 is not in the table; 150 ms of quiet must show that nothing, not even a
    // modifier, was pressed.
    desktop_->post_key(300, true, 0);
    desktop_->post_key(300, false, 0);
    receiver_->settle(150);
    EXPECT_TRUE(receiver_->of_type(KeyPress).empty());
}

TEST_F(X11Test, ModifiedClickHoldsEachModifierOnce) {
    // What "mouse:cmd+shift+left" posts: modifier keys down, the click with their flags, keys up.
    desktop_->post_key(55, true, kCmd);
    desktop_->post_key(56, true, kCmd | kShift);
    desktop_->post_mouse_button(MouseButton::Left, true, Point{100, 50}, 1, kCmd | kShift);
    desktop_->post_mouse_button(MouseButton::Left, false, Point{100, 50}, 1, kCmd | kShift);
    desktop_->post_key(56, false, kCmd);
    desktop_->post_key(55, false, 0);
    // The wait ends once both modifier keys are up again.
    ASSERT_TRUE(receiver_->wait_for([](const auto& ev) {
        int releases = 0;
        for (const Received& r : ev) releases += r.type == KeyRelease;
        return releases == 2;
    }));
    const auto presses = receiver_->of_type(ButtonPress);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].button, 1u);
    EXPECT_EQ(presses[0].x, 100);
    EXPECT_EQ(presses[0].y, 50);
    EXPECT_EQ(presses[0].state & (ControlMask | ShiftMask), unsigned{ControlMask | ShiftMask});
    EXPECT_EQ(receiver_->of_type(KeyPress).size(), 2u) << "Control and Shift, once each";
    // The keyboard's held count for virtual key 55's keycode must be back to 0, so nothing stays
    // down.
    EXPECT_EQ(desktop_->keyboard().held(desktop_->keyboard().keycode(55)), 0);
}

TEST_F(X11Test, ButtonsArriveWhereTheyWerePosted) {
    struct {
        MouseButton button;
        unsigned x_button;
        Point at;
    } cases[] = {{MouseButton::Left, 1, {10, 20}}, {MouseButton::Right, 3, {640, 400}}, {MouseButton::Middle, 2, {1279, 799}}};
    for (const auto& c : cases) {
        // Clearing first makes of_type see only this case's events.
        receiver_->clear();
        desktop_->post_mouse_button(c.button, true, c.at, 1, 0);
        desktop_->post_mouse_button(c.button, false, c.at, 1, 0);
        ASSERT_TRUE(receiver_->wait_for([](const auto& ev) {
            for (const Received& r : ev)
                if (r.type == ButtonRelease) return true;
            return false;
        }));
        const auto presses = receiver_->of_type(ButtonPress);
        ASSERT_EQ(presses.size(), 1u);
        EXPECT_EQ(presses[0].button, c.x_button);
        EXPECT_EQ(presses[0].x, static_cast<int>(c.at.x));
        EXPECT_EQ(presses[0].y, static_cast<int>(c.at.y));
    }
}

TEST_F(X11Test, MotionWithTheLeftButtonHeldIsADrag) {
    desktop_->post_mouse_button(MouseButton::Left, true, Point{200, 200}, 1, 0);
    // Moves with the drag flag set and a delta of 60,30, from 200,200 to 260,230. The window must
    // see that motion with Button1Mask held.
    desktop_->post_mouse_move(Point{260, 230}, true, 60, 30);
    desktop_->post_mouse_button(MouseButton::Left, false, Point{260, 230}, 1, 0);
    ASSERT_TRUE(receiver_->wait_for([](const auto& ev) {
        for (const Received& r : ev)
            if (r.type == ButtonRelease) return true;
        return false;
    }));
    bool dragged = false;
    for (const Received& r : receiver_->of_type(MotionNotify))
        dragged = dragged || (r.x == 260 && r.y == 230 && (r.state & Button1Mask));
    EXPECT_TRUE(dragged);
}

TEST_F(X11Test, WarpAndPointerAgree) {
    // Includes both corners of the 1280x800 screen, where an off-by-one would show.
    for (Point p : {Point{321, 123}, Point{0, 0}, Point{1279, 799}}) {
        desktop_->warp(p);
        const Point got = desktop_->pointer();
        EXPECT_EQ(got.x, p.x);
        EXPECT_EQ(got.y, p.y);
    }
}

struct ScrollCase {
    std::vector<int> pixels;
    int up_steps;
    int down_steps;
    int remainder;
};

TEST_F(X11Test, ScrollPixelsBecomeWheelStepsKeepingTheRemainder) {
    // The cases imply a 40 px wheel step. 100 px is 2 up clicks (button 4) with 20 left over, and
    // -50 is 1 down click (button 5) with -10 left. 30 then -80 sum to -50 and give the same
    // result.
    const ScrollCase cases[] = {
        {{100}, 2, 0, 20},          // 2 steps, 20 px wait
        {{100, 20}, 3, 0, 0},       // the remainder completes a step
        {{-50}, 0, 1, -10},         //
        {{10, 10, 10, 10}, 1, 0, 0},  // slow scrolling still moves
        {{39, -39}, 0, 0, 0},       // back and forth cancels out
        {{30, -80}, 0, 1, -10},     //
    };
    for (const ScrollCase& c : cases) {
        // A fresh desktop per case, so the remainder starts at 0.
        platform::linux_os::X11Desktop fresh(*x_, &loop_);
        receiver_->clear();
        for (int px : c.pixels) fresh.post_scroll(px);
        const int total = c.up_steps + c.down_steps;
        // For cases with no steps the wait ends at once, and the settle below still catches any
        // click that should not come. The wait's result is not asserted, because the counts below
        // say what went wrong.
        receiver_->wait_for([&](const auto& ev) {
            int n = 0;
            for (const Received& r : ev) n += r.type == ButtonRelease;
            return n >= total;
        }, 2000);
        receiver_->settle(50);
        int up = 0, down = 0;
        for (const Received& r : receiver_->of_type(ButtonPress)) {
            up += r.button == 4;
            down += r.button == 5;
        }
        EXPECT_EQ(up, c.up_steps) << "first input " << c.pixels[0];
        EXPECT_EQ(down, c.down_steps) << "first input " << c.pixels[0];
        EXPECT_EQ(fresh.scroll_remainder(), c.remainder) << "first input " << c.pixels[0];
    }
}

TEST_F(X11Test, CursorHidingIsAcceptedAndBalanced) {
    desktop_->hide_cursor();
    desktop_->hide_cursor();  // once is enough: XFixes counts hides per client
    EXPECT_TRUE(desktop_->cursor_hidden());
    desktop_->show_cursor();
    EXPECT_FALSE(desktop_->cursor_hidden());
    // A second show with nothing hidden must be harmless, and XSync makes any X error arrive
    // before error_count is read.
    desktop_->show_cursor();
    XSync(x_->display(), False);
    EXPECT_EQ(x_->error_count(), 0u);
}

TEST_F(X11Test, MediaKeysArriveAsTheirXF86Symbols) {
    const struct {
        int type;
        unsigned long keysym;
    } cases[] = {{0, XF86XK_AudioRaiseVolume}, {1, XF86XK_AudioLowerVolume}, {2, XF86XK_MonBrightnessUp},
                 {3, XF86XK_MonBrightnessDown}, {7, XF86XK_AudioMute},       {16, XF86XK_AudioPlay},
                 {19, XF86XK_AudioNext},        {20, XF86XK_AudioPrev}};
    for (const auto& c : cases) {
        receiver_->clear();
        desktop_->post_media(c.type, true);
        desktop_->post_media(c.type, false);
        // Each media type must arrive as a press followed by a release of its keysym, matched on
        // typed.
        EXPECT_TRUE(receiver_->wait_for([&](const auto& ev) {
            bool down = false;
            for (const Received& r : ev) {
                if (r.type == KeyPress && r.typed == c.keysym) down = true;
                if (r.type == KeyRelease && down) return true;
            }
            return false;
        })) << "media type " << c.type;
    }
}

TEST_F(X11Test, MediaKeyMissingFromTheKeymapIsTypedThroughASpareKeycode) {
    // Take XF86AudioPlay off its key, as a keymap without media keys would have it.
    Display* dpy = receiver_->display();
    // The keycode that carries XF86AudioPlay before the test blanks it.
    const KeyCode play = XKeysymToKeycode(dpy, XF86XK_AudioPlay);
    ASSERT_NE(play, 0);
    int per = 0;
    // per is the number of keysyms per keycode, so the blank row matches the saved one in size.
    KeySym* saved = XGetKeyboardMapping(dpy, play, 1, &per);
    std::vector<KeySym> none(static_cast<std::size_t>(per), NoSymbol);
    XChangeKeyboardMapping(dpy, play, per, none.data(), 1);
    XSync(dpy, False);

    desktop_->post_media(16, true);
    desktop_->post_media(16, false);
    const bool arrived = receiver_->wait_for([](const auto& ev) {
        for (const Received& r : ev)
            if (r.type == KeyRelease && r.typed == XF86XK_AudioPlay) return true;
        return false;
    });
    // The keymap is restored before the expectation, so later tests get the original mapping even
    // when this one fails.
    XChangeKeyboardMapping(dpy, play, per, saved, 1);
    XFree(saved);
    XSync(dpy, False);
    EXPECT_TRUE(arrived);
}

TEST_F(X11Test, DisplaysFollowTheMonitors) {
    Rect main = desktop_->main_display();
    // The test server starts with one 1280x800 screen. Containment is half-open: 1279 is inside,
    // 1280 and -1 are outside.
    EXPECT_EQ(main.w, 1280);
    EXPECT_EQ(main.h, 800);
    Rect r;
    EXPECT_TRUE(desktop_->display_containing(Point{1279, 799}, &r));
    EXPECT_FALSE(desktop_->display_containing(Point{1280, 10}, &r));
    EXPECT_FALSE(desktop_->display_containing(Point{-1, 10}, &r));

    // Split the screen into two monitors, as a second screen plugged in would.
    Display* dpy = receiver_->display();
    Window root = DefaultRootWindow(dpy);
    XRRMonitorInfo* left = XRRAllocateMonitor(dpy, 0);
    XRRMonitorInfo* right = XRRAllocateMonitor(dpy, 0);
    left->name = XInternAtom(dpy, "PADLARK-LEFT", False);
    left->x = 0, left->y = 0, left->width = 640, left->height = 800, left->mwidth = 170, left->mheight = 210;
    right->name = XInternAtom(dpy, "PADLARK-RIGHT", False);
    right->x = 640, right->y = 0, right->width = 640, right->height = 800, right->mwidth = 170, right->mheight = 210;
    right->primary = True;
    XRRSetMonitor(dpy, root, left);
    XRRSetMonitor(dpy, root, right);
    XSync(dpy, False);

    bool split = false;
    // Polls up to 150 times 20 ms, 3 seconds, for the desktop to see the split, with x 700 falling
    // in the right monitor spanning 640 to 1279.
    for (int i = 0; i < 150 && !split; ++i) {
        receiver_->settle(20);
        split = desktop_->display_containing(Point{700, 10}, &r) && r.x == 640 && r.w == 640;
    }
    EXPECT_TRUE(split);
    // The right monitor is primary, so main_display must move to x 640 even though the left
    // monitor comes first.
    main = desktop_->main_display();
    EXPECT_EQ(main.x, 640) << "the primary monitor is the main display";

    // Only EXPECT checks come before this cleanup, so it always runs. It removes both monitors so
    // later tests see one screen again.
    XRRDeleteMonitor(dpy, root, left->name);
    XRRDeleteMonitor(dpy, root, right->name);
    XFree(left);
    XFree(right);
    XSync(dpy, False);
}

TEST_F(X11Test, CanPostEventsWithXTest) { EXPECT_TRUE(desktop_->can_post_events()); }

}  // namespace
}  // namespace padlark::testing
