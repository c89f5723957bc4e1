// Facts about the remote models for the settings: which have a profile, their names and pad
// shape (from the remote-model table), the setting keys a profile holds and each model's
// defaults. Plain C++, shared by the file writer and the settings store.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/profile_types.h"
#include "settings/setting_keys.h"

namespace padlark::settings {

// The models that have a profile and rules, in the order the file lists them: the remote-model
// table's rows with a profile. Iterate it like a container.
struct KnownRemotes {
    std::vector<int>::const_iterator begin() const;
    std::vector<int>::const_iterator end() const;
};
inline constexpr KnownRemotes knownRemotes{};

// Engine keys the application never edits; every profile block ends with them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> fixedKeys = {{
    {"tap_lookback_ms", "0"},
    {"tap_hold_ms", "0"},
    {"hold_pointer", "0"},
    {"hide_pointer_while_scrolling", "0"},
}};

// The keys an app section may set, in the order they are written.
inline constexpr std::array<std::string_view, 21> appSectionKeys = {
    "center",       "up",          "down",        "left",
    "right",        "swipe_left",  "swipe_right", "button_click",
    "button_menu",  "button_menu_double", "button_playpause", "button_volup",
    "button_voldown", "button_siri", "button_home", "button_power",
    "button_mute",  "button_up",   "button_down", "button_left",
    "button_right",
};

// The same keys in the rule editor's order, with its titles and symbol names.
struct RuleSlot {
    std::string_view key;
    std::string_view title;
    std::string_view symbol;
};
inline constexpr std::array<RuleSlot, 21> ruleSlots = {{
    {"center", "Tap middle", "circle.circle"},
    {"up", "Tap top edge", "chevron.up"},
    {"down", "Tap bottom edge", "chevron.down"},
    {"left", "Tap left edge", "chevron.left"},
    {"right", "Tap right edge", "chevron.right"},
    {"swipe_left", "Tap, then swipe left", "chevron.left.2"},
    {"swipe_right", "Tap, then swipe right", "chevron.right.2"},
    {"button_click", "Click", "hand.point.up.left.fill"},
    {"button_menu", "Menu", "arrow.uturn.backward"},
    {"button_menu_double", "Menu, pressed twice", "arrow.uturn.backward.circle"},
    {"button_playpause", "Play/Pause", "playpause.fill"},
    {"button_volup", "Volume up", "plus"},
    {"button_voldown", "Volume down", "minus"},
    {"button_siri", "Siri", "mic.fill"},
    {"button_home", "TV/Home", "rectangle.3.group"},
    {"button_power", "Power", "bolt"},
    {"button_mute", "Mute", "speaker.slash"},
    {"button_up", "Ring click up", "chevron.up"},
    {"button_down", "Ring click down", "chevron.down"},
    {"button_left", "Ring click left", "chevron.left"},
    {"button_right", "Ring click right", "chevron.right"},
}};

bool isSettingKey(std::string_view key);
bool isAppSectionKey(std::string_view key);

std::string remoteName(int pid);
std::string remoteShortName(int pid);
// Whether the model has the round pad with the scrolling ring.
bool isRoundPad(int pid);
// Whether the model has what a setting or rule key binds: true for every key but those of the
// buttons only some models have (TV/Home, power, mute, the d-pad's clicks), which the model's
// row in the remote-model table must declare.
bool modelHasSlot(int pid, std::string_view key);

// A fresh profile of the model: every setting key with its default.
Profile defaultSettings(int pid);

// The built-in rule for VLC: one instance per process, so every copy has the same id.
const AppRule& vlcRule();

}  // namespace padlark::settings
