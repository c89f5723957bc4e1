// Human titles and symbol names for any action string, for menus, settings rows and the
// names voice commands show. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace padlark::actions {

// "Do Nothing", "Volume Up", a catalogue title, "⌘Space" for "key:cmd+space",
// "Run: open -a Music" for "shell:open -a Music", "⌃Left Click" for "mouse:ctrl+left", or the
// action string itself when nothing better is known.
std::string actionTitle(std::string_view action);

// "circle.slash", "hand.tap", a catalogue icon, "terminal", "keyboard", or "bolt".
std::string_view actionIcon(std::string_view action);

}  // namespace padlark::actions
