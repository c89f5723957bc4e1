// The edge scroll's states, transitions and record; its life is in edge_scroll.cpp.
//
//   off ------ began_in_strip --> waiting     touch-down in the strip along the right edge
//   waiting -- left_strip ------> blocked     left the strip before travelling: no edge scroll
//   waiting -- travelled -------> scrolling   travelled the start distance along it
//
// Touch-down starts it again from off. Leaving the strip once blocked or scrolling changes
// nothing: the finger may wander.
#pragma once

#include <cstdint>

namespace padlark::engine {

enum class EdgeState : std::uint8_t { off, waiting, blocked, scrolling };
enum class EdgeEvent : std::uint8_t { began_in_strip, left_strip, travelled };

struct EdgeStep {
    EdgeState next;
    bool fault;  // the state cannot meet the event
};

constexpr EdgeStep edge_transition(EdgeState state, EdgeEvent event) {
    using S = EdgeState;
    switch (event) {
        case EdgeEvent::began_in_strip:
            return state == S::off ? EdgeStep{S::waiting, false} : EdgeStep{state, true};
        case EdgeEvent::left_strip:
            if (state == S::waiting) return {S::blocked, false};
            return {state, state == S::off};
        case EdgeEvent::travelled:
            return state == S::waiting ? EdgeStep{S::scrolling, false} : EdgeStep{state, true};
    }
    return {state, true};
}

// Whether the strip has the touch: it began there and has not left before scrolling.
constexpr bool edge_holds_touch(EdgeState state) { return state == EdgeState::waiting || state == EdgeState::scrolling; }

struct touch_edge {
    EdgeState state;
    double edge_last_y;
};

}  // namespace padlark::engine
