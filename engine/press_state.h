// The press-click: pressing the touch surface harder (a contact that grows well past its resting
// size) holds the left mouse button until the contact eases back or lifts.
//
//   idle ---- pushed --> pressed   the left button goes down; the touch is no tap
//   pressed - eased ---> idle      the left button goes up
//   pressed - ended ---> idle      the touch lifted or its surface went away: the button goes up
//   any ----- dropped -> idle      the engine was disabled (it releases held buttons itself)
//
// The resting size the push is measured against is learnt during the touch's first 150 ms and
// then follows slow changes of the contact.
//
// This file holds the states, the transition function and the record; the behaviour's code is
// beside it, without "_state".
#pragma once

#include <cstdint>

namespace padlark::engine {

struct touch_dev;

enum class PressState : std::uint8_t { idle, pressed };
enum class PressEvent : std::uint8_t { pushed, eased, ended, dropped };

struct PressStep {
    PressState next;
    bool acts;   // the button goes down (pushed) or up (eased, ended)
    bool fault;  // the state cannot meet the event
};

constexpr PressStep press_transition(PressState state, PressEvent event) {
    using S = PressState;
    switch (event) {
        case PressEvent::pushed:
            return state == S::idle ? PressStep{S::pressed, true, false} : PressStep{state, false, true};
        case PressEvent::eased:
            return state == S::pressed ? PressStep{S::idle, true, false} : PressStep{state, false, true};
        case PressEvent::ended: return {S::idle, state == S::pressed, false};
        case PressEvent::dropped: return {S::idle, false, false};
    }
    return {state, false, true};
}

// The press's record.
struct touch_press {
    PressState state;
    double rest_size;  // 0 until learnt
    double press_last_ms;
};

}  // namespace padlark::engine
