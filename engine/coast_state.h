// Momentum's states, transition and record; its life is in momentum.cpp. A scroll lifted while
// still fast coasts on, slowing down, until it is slow enough to stop or a new touch (or
// anything that ends a touch) stops it.
//
//   idle ----- lifted_fast --> coasting   ticks every 8 ms post the decaying speed's pixels
//   coasting - stopped ------> idle       slow enough, a new touch, release or disable
//   idle ----- stopped ------> idle
#pragma once

#include <cstdint>

#include "engine/deadline_table.h"

namespace padlark::engine {

enum class CoastState : std::uint8_t { idle, coasting };
enum class CoastEvent : std::uint8_t { lifted_fast, stopped };

struct CoastStep {
    CoastState next;
    bool fault;  // the state cannot meet the event
};

constexpr CoastStep coast_transition(CoastState state, CoastEvent event) {
    switch (event) {
        case CoastEvent::lifted_fast:
            return state == CoastState::idle ? CoastStep{CoastState::coasting, false} : CoastStep{state, true};
        case CoastEvent::stopped: return {CoastState::idle, false};
    }
    return {state, true};
}

// Scrolling speed while a scroll runs, and the momentum that carries it on after the lift.
struct touch_coast {
    CoastState state;
    double scroll_rem;
    double scroll_vel;
    double scroll_last_ms;
    double coast_rem;
    double coast_last_ms;
    DeadlineId coast_timer;  // the coast's ticks, pending exactly while coasting
};

}  // namespace padlark::engine
