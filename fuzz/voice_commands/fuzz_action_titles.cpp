// Any bytes as an action string and as a key combination.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "actions/action_titles.h"
#include "actions/key_labels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string title = padlark::actions::actionTitle(input);
    const std::string_view icon = padlark::actions::actionIcon(input);
    if (icon.empty()) __builtin_trap();
    const std::string shortcut = padlark::actions::shortcutTitle(input);
    // A "key:" action outside the catalogue is titled by its combination.
    const std::string asKey = "key:" + std::string(input);
    if (padlark::actions::actionIcon(asKey) == "keyboard" && padlark::actions::actionTitle(asKey) != shortcut) {
        __builtin_trap();
    }
    (void)title;
    return 0;
}
