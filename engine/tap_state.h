// The tap: what happens between the lift of a short, still touch and its action. A centre tap
// may wait for a second touch (a double-click or a tap-then-swipe); any other tap settles for
// settle_ms first, so that the click button pressed right after it can still cancel it.
//
//   any ----------- lifted_centre ---> awaiting_second   (double taps on: a centre tap waits)
//   any ----------- lifted_zone -----> settling
//   awaiting_second  double_due -----> idle   runs the centre's action
//   awaiting_second  second_swiped --> idle   the first tap's action is dropped
//   awaiting_second  second_lifted --> idle   a double-click, or the first tap's action
//   settling ------- settle_due -----> idle   runs the zone's action unless the touch was clicked
//   any ----------- gave_way --------> idle   a click, a press-click or disabling voids the tap
//
// Whether the touch met a click is no state of the tap: it marks the touch, from the click to
// the next touch-down, and only decides whether a lift or a settle still counts.
//
// This file holds the states, the transition function and the record; the behaviour's code is
// beside it, without "_state".
#pragma once

#include <cstdint>

namespace padlark::engine {

struct touch_dev;

enum class TapState : std::uint8_t { idle, awaiting_second, settling };
enum class TapEvent : std::uint8_t {
    lifted_centre, lifted_zone, double_due, settle_due, second_swiped, second_lifted, gave_way,
};

// What an event does in a state: the next state, and whether the event acts (runs or drops the
// tap's action), is expected but does nothing there, or cannot happen there (a fault, logged).
enum class TapOutcome : std::uint8_t { acts, nothing, fault };
struct TapStep {
    TapState next;
    TapOutcome outcome;
};

constexpr TapStep tap_transition(TapState state, TapEvent event) {
    using S = TapState;
    using O = TapOutcome;
    switch (event) {
        case TapEvent::lifted_centre: return {S::awaiting_second, O::acts};
        case TapEvent::lifted_zone: return {S::settling, O::acts};
        case TapEvent::gave_way: return {S::idle, O::acts};
        case TapEvent::settle_due:
            return state == S::settling ? TapStep{S::idle, O::acts} : TapStep{state, O::fault};
        case TapEvent::double_due:
        case TapEvent::second_swiped:
        case TapEvent::second_lifted:
            // A tap that gave way (or a second touch that swiped) leaves these with nothing to do.
            if (state == S::awaiting_second) return {S::idle, O::acts};
            return {state, state == S::idle ? O::nothing : O::fault};
    }
    return {state, O::fault};
}

}  // namespace padlark::engine
