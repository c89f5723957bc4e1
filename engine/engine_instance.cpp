// The engine's one instance and its way to the host.
#include "engine/engine_state.h"

namespace padlark::engine {

Engine Engine::initial() {
    Engine s{};
    s.engineEnabled = 1;
    s.hideWhileScrolling = 1;
    s.clickCount = 1;
    return s;
}

Engine g = Engine::initial();

platform::Platform& os() { return platform::current(); }
double clock_now() { return os().clock->now_ms(); }

}  // namespace padlark::engine
