// Auto-repeat while a button is held: after kRepeatDelayMs its action runs again every
// kRepeatIntervalMs until the release (or anything that ends held buttons).
//
//   any --- started(action) --> action   runs the action again on each tick
//   any --- started(volume) --> volume   steps the volume again on each tick
//   any --- stopped ----------> idle
//
// This file holds the states, the transition function and the record; the behaviour's code is
// beside it, without "_state".
#pragma once

#include <cstdint>

#include "engine/deadline_table.h"
#include "engine/typed_action.h"

namespace padlark::engine {

enum class RepeatState : std::uint8_t { idle, action, volume_up, volume_down };

struct held_repeat {
    RepeatState state;
    const typed_action* action;  // for RepeatState::action
    DeadlineId timer;
};

}  // namespace padlark::engine
