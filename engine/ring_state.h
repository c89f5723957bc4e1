// The ring scroll's states, transitions and record; its life is in ring_scroll.cpp.
//
//   off ------- joined --> watching    touched down on the rim, or reached it soon and still
//   watching -- turned --> scrolling   the angle passed the start angle: the touch scrolls
//
// Touch-down starts it again from off. A frame whose fingers came or went, or that drifted into
// the middle, starts the angle again without leaving the state.
#pragma once

#include <cstdint>

namespace padlark::engine {

enum class RingState : std::uint8_t { off, watching, scrolling };
enum class RingEvent : std::uint8_t { joined, turned };

struct RingStep {
    RingState next;
    bool fault;  // the state cannot meet the event
};

constexpr RingStep ring_transition(RingState state, RingEvent event) {
    using S = RingState;
    switch (event) {
        case RingEvent::joined: return state == S::off ? RingStep{S::watching, false} : RingStep{state, true};
        case RingEvent::turned: return state == S::watching ? RingStep{S::scrolling, false} : RingStep{state, true};
    }
    return {state, true};
}

struct touch_ring {
    RingState state;
    double ring_last_deg;  // NaN: none
    double ring_total_deg;
};

}  // namespace padlark::engine
