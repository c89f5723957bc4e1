// One observable effect of the simulated platform: an event posted, the pointer moved, a shell
// command run... Recorded with the virtual time at which it happened.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace padlark::platform::sim {

enum class EffectKind : std::uint8_t {
    Key,          // code, down, flags
    MouseButton,  // button, down, at, clicks, flags
    MouseMove,    // at, dragging, dx, dy
    Warp,         // at
    Scroll,       // pixels (in code)
    Media,        // type (in code), down
    CursorHide,
    CursorShow,
    Shell,        // text
    TypeText,     // text
    Feature,      // product_id, report id (in code), bytes (text, hex), status (in clicks)
};

struct Effect {
    double t = 0;  // virtual milliseconds since the simulation began
    EffectKind kind = EffectKind::Key;
    bool down = false;
    bool dragging = false;
    MouseButton button = MouseButton::Left;
    int code = 0;
    int clicks = 0;
    int dx = 0;
    int dy = 0;
    std::int32_t product_id = 0;
    std::uint64_t flags = 0;
    Point at;
    char text[256] = {};  // shell command, typed text or feature bytes (truncated)
};

// "190 key down 126 flags=0xa00000", "190 mouse down left 400,300 clicks=1", ...
std::string describe(const Effect& effect);

}  // namespace padlark::platform::sim
