// Running typed actions, and the event helpers they share.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/engine_state.h"
#include "platform/key_table.h"

namespace padlark::engine {

namespace {

using platform::MouseButton;

struct Modifier {
    std::uint64_t flag;
    int key;
};
// Press order; released in reverse.
constexpr Modifier kModifiers[] = {
    {0x100000, 55}, {0x20000, 56}, {0x80000, 58}, {0x40000, 59}, {platform::linux_os::kFlagSuper, 127},
};
constexpr int kModifierCount = sizeof kModifiers / sizeof kModifiers[0];

// Application ids compare without regard to ASCII case: packaged builds of one player differ
// only in case ("org.videolan.VLC").
bool starts_with_id(const char* id, const char* prefix) {
    // Only id is lowered, so the prefix must already be lowercase. A shorter id stops the loop at
    // its terminator, since '\0' differs from any prefix character.
    for (; *prefix; ++id, ++prefix) {
        char a = (*id >= 'A' && *id <= 'Z') ? static_cast<char>(*id + 32) : *id;
        if (a != *prefix) return false;
    }
    return true;
}

void run_shell(const char* command) {
    char line[2048];
    // The command runs in a subshell with all output discarded and is put in the background, so
    // the call does not wait for it. A command longer than the buffer is cut off.
    std::snprintf(line, sizeof line, "(%s) >/dev/null 2>&1 &", command);
    os().workspace->run_shell(line);
}

void run_mouse(const typed_action& a, double x, double y) {
    auto& desk = *os().desktop;
    Point at{x, y};
    desk.warp(at);
    std::uint64_t flags = 0;
    // Each modifier the action asks for is pressed in table order, and every key event carries the
    // flags gathered so far.
    for (const Modifier& m : kModifiers) {
        if (!(a.flags & m.flag)) continue;
        flags |= m.flag;
        desk.post_key(m.key, true, flags);
    }
    // Each click is a down and up pair whose state counts up from 1, so clicks = 2 posts state 1
    // and then state 2, which reads as a double click. With clicks of 0 or less, only the
    // modifiers are pressed and released.
    for (int state = 1; state <= a.clicks; ++state) {
        desk.post_mouse_button(a.button, true, at, state, flags);
        desk.post_mouse_button(a.button, false, at, state, flags);
    }
    for (int i = kModifierCount - 1; i >= 0; --i) {
        const Modifier& m = kModifiers[i];
        if (!(a.flags & m.flag)) continue;
        // The flag is cleared before its key's up event, so that event carries only the modifiers
        // still held.
        flags &= ~m.flag;
        desk.post_key(m.key, false, flags);
    }
}

void press_key(int key, std::uint64_t flags) {
    auto& desk = *os().desktop;
    desk.post_key(key, true, flags);
    desk.post_key(key, false, flags);
}

void report_bad(const typed_action& a, double x, double y) {
    switch (a.why) {
        case BadAction::unknown: log_err("unknown action %s\n", a.text); return;
        case BadAction::bad_key: log_err("bad key action %s\n", a.detail); return;
        case BadAction::unknown_mouse:
            os().desktop->warp(Point{x, y});  // a mouse action goes to its spot before its button is looked at
            log_err("unknown mouse action %s\n", a.detail);
            return;
        case BadAction::unknown_media: log_err("unknown media key %s\n", a.detail); return;
        case BadAction::unknown_desktop: log_err("unknown desktop action %s\n", a.detail); return;
    }
}

// The desktop's own command, pressed with the key the running desktop binds to it.
void run_desktop(const typed_action& a) {
    // A shortcut table, when one is present, is preferred over the platform default.
    const char* shortcut = os().shortcuts ? os().shortcuts->shortcut(a.command)
                                          : platform::default_desktop_shortcut(a.command);
    typed_action key;
    // A missing shortcut is passed as an empty string, so parse_action always gets a string. Any
    // result that is neither a key nor a bad key is reported as having no shortcut.
    parse_action(shortcut ? shortcut : "", &key);
    if (key.kind == ActionKind::key)
        press_key(key.key, key.flags);
    else if (key.kind == ActionKind::bad && key.why == BadAction::bad_key)
        log_err("bad key action %s\n", key.detail);
    else
        log_err("this desktop has no shortcut for %s\n", a.text);
}

}  // namespace

Point pointer() { return os().desktop->pointer(); }

void run_action(Action action, double x, double y) {
    // A null action does nothing. Only mouse and bad actions use x and y.
    if (!action) return;
    const typed_action& a = *action;
    switch (a.kind) {
        case ActionKind::none: return;
        case ActionKind::shell: run_shell(a.detail); return;
        case ActionKind::mouse: run_mouse(a, x, y); return;
        case ActionKind::media: post_media(a.media); return;
        case ActionKind::key: press_key(a.key, a.flags); return;
        case ActionKind::desktop: run_desktop(a); return;
        case ActionKind::bad: report_bad(a, x, y); return;
        // What only a button can do is no action where it is run like one (a zone, a repeat).
        case ActionKind::volume:
        case ActionKind::tap:
        case ActionKind::voice: log_err("unknown action %s\n", a.text); return;
    }
}

void post_mouse_button(int down, double now) {
    Point p = pointer();
    // A down counts as a repeat click when it comes within 450 ms and 8 px of the last down. For
    // example, a down 300 ms later and 5 px away raises the count from 1 to 2. An up reuses the
    // count of its down.
    if (down) {
        double dist = std::hypot(p.x - g.lastDownAt.x, p.y - g.lastDownAt.y);
        if (now - g.lastDownT < 450 && dist < 8)
            ++g.clickCount;
        else
            g.clickCount = 1;
        g.lastDownT = now;
        g.lastDownAt = p;
    }
    os().desktop->post_mouse_button(MouseButton::Left, down != 0, p, g.clickCount, 0);
}

void release_held_mouse() {
    if (!g.mouseHeld) return;
    // The up is posted at the current pointer with the last down's click count.
    os().desktop->post_mouse_button(MouseButton::Left, false, pointer(), g.clickCount, 0);
    g.mouseHeld = false;
}

void post_media(int type) {
    auto& desk = *os().desktop;
    desk.post_media(type, true);
    desk.post_media(type, false);
}

void volume_step(int up) {
    char front[256];
    if (os().workspace->frontmost_app(front, sizeof front) && starts_with_id(front, "org.videolan.vlc")) {
        Point p = pointer();
        // These actions are interned once, on the first call that finds a matching frontmost app.
        static const Action vlc_up = intern("key:cmd+up"), vlc_down = intern("key:cmd+down");
        run_action(up ? vlc_up : vlc_down, p.x, p.y);
        return;
    }
    // Media type 0 steps the volume up and 1 steps it down, each as a press followed by a release.
    post_media(up ? 0 : 1);
}

}  // namespace padlark::engine
