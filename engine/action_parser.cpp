// Reading an action's text into a typed action, once, when the configuration is loaded.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/typed_action.h"
#include "platform/key_table.h"

namespace padlark::engine {

namespace {

// Modifier bits, ORed together into a key or mouse action's flags.
constexpr std::uint64_t kCmd = 0x100000, kShift = 0x20000, kAlt = 0x80000, kCtrl = 0x40000;
// The Super (logo) key as a modifier: desktops bind their own commands to it.
constexpr std::uint64_t kSuper = platform::linux_os::kFlagSuper;
constexpr std::uint64_t kArrowFlags = 0x800000 | 0x200000;

// Match on exact length, so "sh" and "shifty" give 0. Zero means "not a modifier". "alt" and "opt"
// share one flag.
std::uint64_t modifier_flag(const char* token, std::size_t len) {
    auto is = [&](const char* s) { return std::strlen(s) == len && std::strncmp(token, s, len) == 0; };
    if (is("cmd")) return kCmd;
    if (is("shift")) return kShift;
    if (is("alt") || is("opt")) return kAlt;
    if (is("ctrl")) return kCtrl;
    if (is("super")) return kSuper;
    return 0;
}

struct MediaKey {
    const char* name;
    int type;
};
// Name-to-type table, searched in order by parse_media.
constexpr MediaKey kMedia[] = {
    {"playpause", 16}, {"next", 19}, {"prev", 20}, {"volup", 0},
    {"voldown", 1},    {"mute", 7},  {"brightup", 2}, {"brightdown", 3},
};

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Overwrites kind with bad, whatever an earlier step had set.
void bad(typed_action* out, BadAction why, const char* detail) {
    out->kind = ActionKind::bad;
    out->why = why;
    out->detail = detail;
}

// "cmd+shift+c", "ctrl+49": modifiers, and a key by name or virtual key number (the last one
// wins; unknown names are passed over).
void parse_key(const char* text, const char* rest, typed_action* out) {
    // strtok_r writes NULs into its input, so the text is copied first. Anything past 255
    // characters is cut off by snprintf.
    char copy[256];
    std::snprintf(copy, sizeof copy, "%s", rest);
    std::uint64_t flags = 0;
    int code = -1;
    char* save = nullptr;
    for (char* tok = strtok_r(copy, "+", &save); tok; tok = strtok_r(nullptr, "+", &save)) {
        if (std::uint64_t f = modifier_flag(tok, std::strlen(tok))) {
            flags |= f;
        } else if (*tok >= '0' && *tok <= '9') {
            // Reads leading digits only, so "12ab" gives 12. Digits stop being added once v
            // reaches 1000000, which keeps the number from overflowing.
            long v = 0;
            for (const char* c = tok; *c >= '0' && *c <= '9' && v < 1000000; ++c) v = v * 10 + (*c - '0');
            code = static_cast<int>(v);
        } else if (int named = platform::linux_os::virtual_key_named(tok); named >= 0) {
            // A later key token replaces an earlier one: "key:a+b" uses b.
            code = named;
        }
    }
    // Text with modifiers but no key, such as "key:cmd+shift", is bad, with the whole text as its
    // detail.
    if (code < 0) return bad(out, BadAction::bad_key, text);
    // Key codes 123 through 126 also get kArrowFlags.
    if (code >= 123 && code <= 126) flags |= kArrowFlags;
    out->kind = ActionKind::key;
    out->key = code;
    out->flags = flags;
}

// "shift+left", "double": modifier tokens are the pieces that end at a '+'; the button's name
// follows the last '+'.
void parse_mouse(const char* rest, typed_action* out) {
    std::uint64_t named = 0;
    const char* piece = rest;
    // For "shift+ctrl+left", the pieces "shift" and "ctrl" are tested, and "left" is the name.
    for (const char* plus = std::strchr(piece, '+'); plus; plus = std::strchr(piece, '+')) {
        std::size_t len = static_cast<std::size_t>(plus - piece);
        // Only the listed names count; any other piece before a '+' is silently ignored.
        for (const char* tok : {"shift", "ctrl", "alt", "opt", "cmd", "super"})
            if (std::strlen(tok) == len && std::strncmp(piece, tok, len) == 0) named |= modifier_flag(piece, len);
        piece = plus + 1;
    }
    using platform::MouseButton;
    const char* name = piece;
    out->kind = ActionKind::mouse;
    out->flags = named;
    out->clicks = 1;
    if (std::strcmp(name, "right") == 0) {
        out->button = MouseButton::Right;
    } else if (std::strcmp(name, "middle") == 0) {
        out->button = MouseButton::Middle;
    } else if (std::strcmp(name, "left") == 0 || std::strcmp(name, "double") == 0) {
        out->button = MouseButton::Left;
        // "double" is a left click with clicks set to 2.
        out->clicks = name[0] == 'd' ? 2 : 1;
    } else {
        bad(out, BadAction::unknown_mouse, name);
    }
}

void parse_media(const char* name, typed_action* out) {
    for (const MediaKey& m : kMedia) {
        if (std::strcmp(name, m.name) == 0) {
            out->kind = ActionKind::media;
            out->media = m.type;
            return;
        }
    }
    bad(out, BadAction::unknown_media, name);
}

}  // namespace

void parse_action(const char* text, typed_action* out) {
    *out = typed_action{};
    out->text = text;
    // Decided from the prefix alone, before parsing, so even a "key:" text that turns out bad is
    // marked as repeating.
    out->repeats = starts_with(text, "key:") || starts_with(text, "media:vol") || starts_with(text, "media:bright");
    // An empty text is no action, not a bad one.
    if (!*text) {
        out->kind = ActionKind::none;
    } else if (starts_with(text, "shell:")) {
        out->kind = ActionKind::shell;
        out->detail = text + 6;
    } else if (starts_with(text, "mouse:")) {
        parse_mouse(text + 6, out);
    } else if (starts_with(text, "media:")) {
        parse_media(text + 6, out);
    } else if (starts_with(text, "key:")) {
        parse_key(text, text + 4, out);
    } else if (starts_with(text, "desktop:")) {
        if (platform::desktop_command_named(text + 8, &out->command))
            out->kind = ActionKind::desktop;
        else
            bad(out, BadAction::unknown_desktop, text);
    } else if (std::strcmp(text, "volume:up") == 0 || std::strcmp(text, "volume:down") == 0) {
        out->kind = ActionKind::volume;
        // text[7] is the first letter after "volume:", and 'u' only for "up".
        out->up = text[7] == 'u';
    } else if (std::strcmp(text, "tap") == 0) {
        out->kind = ActionKind::tap;
    } else if (std::strcmp(text, "voice:dictate") == 0) {
        out->kind = ActionKind::voice;
    } else {
        // Any text with no known prefix or exact match is bad, with the whole text as its detail.
        bad(out, BadAction::unknown, text);
    }
}

}  // namespace padlark::engine
