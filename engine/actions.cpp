// The action-string interpreter and its event helpers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/engine_state.h"

namespace padlark::engine {

namespace {

using platform::MouseButton;

constexpr std::uint64_t kCmd = 0x100000, kShift = 0x20000, kAlt = 0x80000, kCtrl = 0x40000;
// The Super (logo) key as a modifier: desktops bind their own commands to it.
constexpr std::uint64_t kSuper = 0x1000000;
constexpr std::uint64_t kArrowFlags = 0x800000 | 0x200000;

struct Modifier {
    const char* token;
    std::uint64_t flag;
    int key;
};
// Press order; released in reverse.
constexpr Modifier kModifiers[] = {
    {"cmd", kCmd, 55}, {"shift", kShift, 56}, {"alt", kAlt, 58}, {"ctrl", kCtrl, 59}, {"super", kSuper, 127},
};
constexpr int kModifierCount = sizeof kModifiers / sizeof kModifiers[0];

std::uint64_t modifier_flag(const char* token, std::size_t len) {
    auto is = [&](const char* s) { return std::strlen(s) == len && std::strncmp(token, s, len) == 0; };
    if (is("cmd")) return kCmd;
    if (is("shift")) return kShift;
    if (is("alt") || is("opt")) return kAlt;
    if (is("ctrl")) return kCtrl;
    if (is("super")) return kSuper;
    return 0;
}

struct NamedKey {
    const char* name;
    int code;
};
constexpr NamedKey kKeys[] = {
    {"space", 49},   {"return", 36},   {"enter", 36}, {"escape", 53}, {"esc", 53},   {"tab", 48},
    {"delete", 51},  {"k", 40},        {"l", 37},     {"p", 35},      {"left", 123}, {"right", 124},
    {"down", 125},   {"up", 126},      {"pageup", 116}, {"pagedown", 121}, {"home", 115}, {"end", 119},
    {"f13", 105},    {"f14", 107},     {"f15", 113},  {"f16", 106},   {"f17", 64},   {"f18", 79},
    {"f19", 80},     {"f", 3},         {"m", 46},     {"j", 38},      {"n", 45},     {"c", 8},
};

struct MediaKey {
    const char* name;
    int type;
};
constexpr MediaKey kMedia[] = {
    {"playpause", 16}, {"next", 19}, {"prev", 20}, {"volup", 0},
    {"voldown", 1},    {"mute", 7},  {"brightup", 2}, {"brightdown", 3},
};

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Application ids compare without regard to ASCII case: packaged builds of one player differ
// only in case ("org.videolan.VLC").
bool starts_with_id(const char* id, const char* prefix) {
    for (; *prefix; ++id, ++prefix) {
        char a = (*id >= 'A' && *id <= 'Z') ? static_cast<char>(*id + 32) : *id;
        if (a != *prefix) return false;
    }
    return true;
}

void run_shell(const char* command) {
    char line[2048];
    std::snprintf(line, sizeof line, "(%s) >/dev/null 2>&1 &", command);
    os().workspace->run_shell(line);
}

void run_mouse(const char* rest, double x, double y) {
    // Modifier tokens are the pieces that end at a '+'; the button name follows the last '+'.
    std::uint64_t named = 0;
    const char* piece = rest;
    for (const char* plus = std::strchr(piece, '+'); plus; plus = std::strchr(piece, '+')) {
        std::size_t len = static_cast<std::size_t>(plus - piece);
        bool is_modifier = false;
        for (const char* tok : {"shift", "ctrl", "alt", "opt", "cmd", "super"})
            if (std::strlen(tok) == len && std::strncmp(piece, tok, len) == 0) is_modifier = true;
        if (is_modifier) named |= modifier_flag(piece, len);
        piece = plus + 1;
    }
    const char* name = piece;
    auto& desk = *os().desktop;
    Point at{x, y};
    desk.warp(at);

    MouseButton button;
    if (std::strcmp(name, "right") == 0)
        button = MouseButton::Right;
    else if (std::strcmp(name, "middle") == 0)
        button = MouseButton::Middle;
    else if (std::strcmp(name, "left") == 0 || std::strcmp(name, "double") == 0)
        button = MouseButton::Left;
    else {
        log_err("unknown mouse action %s\n", name);
        return;
    }

    std::uint64_t flags = 0;
    for (const Modifier& m : kModifiers) {
        if (!(named & m.flag)) continue;
        flags |= m.flag;
        desk.post_key(m.key, true, flags);
    }
    int clicks = std::strcmp(name, "double") == 0 ? 2 : 1;
    for (int state = 1; state <= clicks; ++state) {
        desk.post_mouse_button(button, true, at, state, flags);
        desk.post_mouse_button(button, false, at, state, flags);
    }
    for (int i = kModifierCount - 1; i >= 0; --i) {
        const Modifier& m = kModifiers[i];
        if (!(named & m.flag)) continue;
        flags &= ~m.flag;
        desk.post_key(m.key, false, flags);
    }
}

void run_key(const char* action, const char* rest) {
    char copy[256];
    std::snprintf(copy, sizeof copy, "%s", rest);
    std::uint64_t flags = 0;
    int code = -1;
    char* save = nullptr;
    for (char* tok = strtok_r(copy, "+", &save); tok; tok = strtok_r(nullptr, "+", &save)) {
        if (std::uint64_t f = modifier_flag(tok, std::strlen(tok))) {
            flags |= f;
        } else if (*tok >= '0' && *tok <= '9') {
            long v = 0;
            for (const char* c = tok; *c >= '0' && *c <= '9' && v < 1000000; ++c) v = v * 10 + (*c - '0');
            code = static_cast<int>(v);
        } else {
            for (const NamedKey& k : kKeys)
                if (std::strcmp(tok, k.name) == 0) code = k.code;
        }
    }
    if (code < 0) {
        log_err("bad key action %s\n", action);
        return;
    }
    if (code >= 123 && code <= 126) flags |= kArrowFlags;
    auto& desk = *os().desktop;
    desk.post_key(code, true, flags);
    desk.post_key(code, false, flags);
}

// The desktop's own command, pressed with the key the running desktop binds to it.
void run_desktop(const char* action, const char* name) {
    platform::DesktopCommand command;
    if (!platform::desktop_command_named(name, &command)) {
        log_err("unknown desktop action %s\n", action);
        return;
    }
    const char* shortcut = os().shortcuts ? os().shortcuts->shortcut(command)
                                          : platform::default_desktop_shortcut(command);
    if (!starts_with(shortcut, "key:")) {
        log_err("this desktop has no shortcut for %s\n", action);
        return;
    }
    run_key(shortcut, shortcut + 4);
}

}  // namespace

Point pointer() { return os().desktop->pointer(); }

void run_action(Action action, double x, double y) {
    if (!action || !*action) return;
    if (starts_with(action, "shell:")) {
        run_shell(action + 6);
    } else if (starts_with(action, "mouse:")) {
        run_mouse(action + 6, x, y);
    } else if (starts_with(action, "media:")) {
        const char* name = action + 6;
        for (const MediaKey& m : kMedia) {
            if (std::strcmp(name, m.name) == 0) {
                post_media(m.type);
                return;
            }
        }
        log_err("unknown media key %s\n", name);
    } else if (starts_with(action, "key:")) {
        run_key(action, action + 4);
    } else if (starts_with(action, "desktop:")) {
        run_desktop(action, action + 8);
    } else {
        log_err("unknown action %s\n", action);
    }
}

void post_mouse_button(int down, double now) {
    Point p = pointer();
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
        static const Action vlc_up = intern("key:cmd+up"), vlc_down = intern("key:cmd+down");
        run_action(up ? vlc_up : vlc_down, p.x, p.y);
        return;
    }
    post_media(up ? 0 : 1);
}

}  // namespace padlark::engine
