#include "actions/action_titles.h"

#include "actions/action_catalog.h"
#include "actions/key_labels.h"

namespace padlark::actions {

namespace {

constexpr std::string_view keyPrefix = "key:";
constexpr std::string_view shellPrefix = "shell:";
constexpr std::string_view mousePrefix = "mouse:";

std::string_view mouseButtonTitle(std::string_view button) {
    if (button == "left") return "Left Click";
    if (button == "right") return "Right Click";
    if (button == "middle") return "Middle Click";
    if (button == "double") return "Double Click";
    return {};
}

// A mouse action the catalogue does not name, read the way the engine reads it: every piece
// before a "+" is a modifier token (unknown tokens are ignored there, so they are not shown),
// the rest is the button. A button the engine does not know clicks nothing, so the action is
// shown as written.
std::string mouseTitle(std::string_view action) {
    std::string_view rest = action.substr(mousePrefix.size());
    const std::size_t lastPlus = rest.rfind('+');
    const std::string_view button =
        lastPlus == std::string_view::npos ? rest : rest.substr(lastPlus + 1);
    const std::string_view buttonTitle = mouseButtonTitle(button);
    if (buttonTitle.empty()) return std::string(action);

    std::string title;
    std::string_view modifiers =
        lastPlus == std::string_view::npos ? std::string_view() : rest.substr(0, lastPlus + 1);
    while (!modifiers.empty()) {
        const std::size_t plus = modifiers.find('+');
        const std::string_view name = modifierName(modifiers.substr(0, plus));
        modifiers.remove_prefix(plus + 1);
        if (name.empty()) continue;
        const std::string part = std::string(name) + '+';
        if (title.find(part) == std::string::npos) title += part;
    }
    title.append(buttonTitle);
    return title;
}

}  // namespace

std::string actionTitle(std::string_view action) {
    if (action.empty()) return std::string(doNothingAction.title);
    if (action == "volume:up") return "Volume Up";
    if (action == "volume:down") return "Volume Down";
    if (action == sameAsTapAction.value) return std::string(sameAsTapAction.title);
    if (const ActionOption* option = findCatalogueOption(action)) return std::string(option->title);
    if (action.starts_with(keyPrefix)) return shortcutTitle(action.substr(keyPrefix.size()));
    if (action.starts_with(shellPrefix)) {
        return "Run: " + std::string(action.substr(shellPrefix.size()));
    }
    if (action.starts_with(mousePrefix)) return mouseTitle(action);
    return std::string(action);
}

std::string_view actionIcon(std::string_view action) {
    if (action.empty()) return doNothingAction.icon;
    if (action == sameAsTapAction.value) return sameAsTapAction.icon;
    if (const ActionOption* option = findCatalogueOption(action)) return option->icon;
    if (action.starts_with(shellPrefix)) return "terminal";
    if (action.starts_with(keyPrefix)) return "keyboard";
    return "bolt";
}

}  // namespace padlark::actions
