// The ready-made actions the action picker offers, in its submenu order, and the special values
// the editors show beside them. Plain data, built once, safe to read from any thread.
#pragma once

#include <span>
#include <string_view>

namespace padlark::actions {

struct ActionOption {
    std::string_view title;  // shown in the menu
    std::string_view value;  // the action string; also the option's identity
    std::string_view icon;   // symbol name shown beside the title
};

struct ActionGroup {
    std::string_view title;  // submenu title; also the group's identity
    std::span<const ActionOption> options;
};

// Six groups: Mouse, Arrow Keys, Keys, Media, Voice, Desktops.
std::span<const ActionGroup> actionGroups();

// The first option whose value is exactly `action`, searching groups and options in order;
// nullptr when the catalogue has none.
const ActionOption* findCatalogueOption(std::string_view action);

// In a per-app rule: "no override, the remote's usual action applies". Never stored.
inline constexpr std::string_view inheritValue = "@usual";

// Values the editors show outside the catalogue.
struct SpecialAction {
    std::string_view value;
    std::string_view title;
    std::string_view icon;
};

inline constexpr SpecialAction doNothingAction{"", "Do Nothing", "circle.slash"};
inline constexpr SpecialAction sameAsTapAction{"tap", "Same as a Tap", "hand.tap"};
inline constexpr SpecialAction sameAsUsualAction{inheritValue, "Same as Usual", "arrow.uturn.left"};

}  // namespace padlark::actions
