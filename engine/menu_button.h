// The Menu button's double press; its states and transitions are in menu_state.h.
#pragma once

#include "engine/menu_state.h"

namespace padlark::engine {

// A press of the Menu button whose double press has an action (`double_action`, not empty);
// `single_action` is what the press alone does.
void menu_pressed(remote& r, const profile& p, const typed_action* single_action, const typed_action* double_action,
                  double now);
// Disabling the engine drops every remote's press that waits for its second.
void menu_disable();

}  // namespace padlark::engine
