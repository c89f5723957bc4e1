// An action as the engine runs it: the text of the configuration ("key:cmd+c", "mouse:left",
// "media:playpause", ...) read once, when it is loaded, into its kind and the values that kind
// needs. Running one compares no strings. A text the language has no meaning for becomes a
// `bad` action that says why when it runs (the file may be hand-edited; loading never fails).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace padlark::engine {

enum class ActionKind : std::uint8_t {
    none,     // the empty text: does nothing
    key,      // presses and releases `key` with `flags`
    mouse,    // clicks `button` `clicks` times at the spot, holding the modifiers in `flags`
    media,    // presses the media key `media`
    shell,    // runs `detail` (the command) through the shell
    desktop,  // presses the key the running desktop binds to `command`
    volume,   // "volume:up"/"volume:down" on a button: a volume step the front player may take
    tap,      // "tap" on the click button: what a tap in the zone under the finger does
    voice,    // "voice:dictate": push-to-talk
    bad,      // not an action; `why` and `detail` say what to report
};

// Why a text is no action; each is reported in its own words when it runs.
enum class BadAction : std::uint8_t {
    unknown,          // "unknown action TEXT"
    bad_key,          // "bad key action TEXT"
    unknown_mouse,    // "unknown mouse action BUTTON" (after the spot is warped to)
    unknown_media,    // "unknown media key NAME"
    unknown_desktop,  // "unknown desktop action TEXT"
};

struct typed_action {
    const char* text;  // as stored; never null
    ActionKind kind;
    BadAction why;     // for ActionKind::bad
    bool up;           // volume: up (true) or down
    // A held button runs it again and again (key actions, and media volume and brightness).
    bool repeats;
    int key;                  // key: the virtual key
    std::uint64_t flags;      // key: modifier and arrow flags; mouse: the modifiers held
    platform::MouseButton button;
    int clicks;               // mouse: 1, or 2 for a double click
    int media;                // media: the key's type number
    platform::DesktopCommand command;
    const char* detail;       // shell: the command; bad: the name reported
};

// Reads `text` (which must outlive the result) into `out`.
void parse_action(const char* text, typed_action* out);

// A left click without modifiers: on the click button it holds the left button instead.
inline bool is_plain_left_click(const typed_action& a) {
    return a.kind == ActionKind::mouse && a.button == platform::MouseButton::Left && a.clicks == 1 && a.flags == 0;
}

}  // namespace padlark::engine
