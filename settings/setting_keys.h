// The setting keys of a profile and each key's default, in the order a profile block is
// written. One table: the key list and the fresh profiles both come from it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace padlark::settings {

struct SettingDefault {
    std::string_view key;
    std::string_view value;
    std::string_view roundPad;  // the round-pad models' value where it differs, else empty
    bool differsOnRoundPad;
};

inline constexpr SettingDefault settingDefaults[] = {
    {"center", "mouse:left", "", false},
    {"up", "key:up", "", false},
    {"down", "key:down", "", false},
    {"left", "key:left", "", false},
    {"right", "key:right", "", false},
    {"tap_max_ms", "200", "220", true},
    {"tap_max_move", "0.06", "", false},
    {"square_center", "1", "0", true},
    {"center_size", "0.22", "0.25", true},
    {"settle_ms", "60", "90", true},
    {"pointer_move", "1", "", false},
    {"move_speed", "900", "", false},
    {"move_accel", "0.8", "", false},
    {"move_start", "0.015", "", false},
    {"min_touch_size", "0.8", "0", true},
    {"edge_scroll", "1", "0", true},
    {"edge_scroll_x", "0.95", "", false},
    {"edge_scroll_speed", "1500", "", false},
    {"edge_scroll_start", "0.04", "", false},
    {"edge_scroll_reverse", "0", "", false},
    {"momentum", "1", "", false},
    {"momentum_decay_ms", "325", "", false},
    {"momentum_min", "150", "", false},
    {"momentum_max", "8000", "", false},
    {"double_tap", "1", "0", true},
    {"double_tap_ms", "300", "", false},
    {"swipe_min", "0.2", "", false},
    {"swipe_left", "desktop:left", "", false},
    {"swipe_right", "desktop:right", "", false},
    {"button_click", "tap", "", false},
    {"button_menu", "mouse:right", "", false},
    {"button_menu_double", "mouse:cmd+left", "", false},
    {"menu_double_ms", "300", "", false},
    {"button_playpause", "media:playpause", "", false},
    {"button_volup", "media:volup", "", false},
    {"button_voldown", "media:voldown", "", false},
    {"button_siri", "", "voice:dictate", true},
    {"button_home", "desktop:overview", "", false},
    {"button_power", "", "", false},
    {"button_mute", "media:mute", "", false},
    {"button_up", "key:up", "", false},
    {"button_down", "key:down", "", false},
    {"button_left", "key:left", "", false},
    {"button_right", "key:right", "", false},
    {"press_click", "0", "", false},
    {"press_ratio", "1.5", "", false},
    {"circle_scroll", "0", "1", true},
    {"circle_min_radius", "0.36", "0.28", true},
    {"circle_speed", "6", "", false},
    {"clockwise_down", "1", "", false},
};

// The keys of a profile alone, in the order they are written.
inline constexpr auto settingKeys = [] {
    std::array<std::string_view, std::size(settingDefaults)> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = settingDefaults[i].key;
    return keys;
}();

}  // namespace padlark::settings
