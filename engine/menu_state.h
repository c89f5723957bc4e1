// The Menu button's double press. With an action for the double press, a first press waits
// menu_double_ms: a second press within it runs the double's action, otherwise the window's
// close runs the single press's action.
//
//   idle ------------ pressed -------> awaiting_second   the single's action waits
//   awaiting_second - pressed -------> idle               runs the double's action
//   awaiting_second - window_closed -> idle               runs the single's action
//   any ------------- disabled ------> idle               the waiting press is dropped
//
// This file holds the states, the transition function and the record; the behaviour's code is
// beside it, without "_state".
#pragma once

#include <cstdint>

namespace padlark::engine {

struct profile;
struct remote;
struct typed_action;

enum class MenuState : std::uint8_t { idle, awaiting_second };
enum class MenuEvent : std::uint8_t { pressed, window_closed, disabled };

struct MenuStep {
    MenuState next;
    bool acts;   // runs an action (the double's, or the waiting single's)
    bool fault;  // the state cannot meet the event
};

constexpr MenuStep menu_transition(MenuState state, MenuEvent event) {
    using S = MenuState;
    switch (event) {
        case MenuEvent::pressed: return {state == S::idle ? S::awaiting_second : S::idle, state != S::idle, false};
        case MenuEvent::window_closed:
            return state == S::awaiting_second ? MenuStep{S::idle, true, false} : MenuStep{state, false, true};
        case MenuEvent::disabled: return {S::idle, false, false};
    }
    return {state, false, true};
}

// The Menu button's record: its state and the sequence number that voids a stale window.
struct menu_press {
    MenuState state;
    std::int64_t seq;
};

}  // namespace padlark::engine
