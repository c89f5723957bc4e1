/*
 * Static catalogue of ready-made actions: six fixed groups of options, each option a title, an
 * action string and a symbol name held as string views into string literals, so the data lives for
 * the whole program. actionGroups hands the groups out in submenu order, and findCatalogueOption
 * searches them by action string. Nothing is built at run time and nothing is written after start.
 */
#include "actions/action_catalog.h"

#include <array>

namespace padlark::actions {

namespace {

constexpr std::array<ActionOption, 7> mouseOptions{{
    {"Left Click", "mouse:left", "cursorarrow.click"},
    {"Right Click", "mouse:right", "contextualmenu.and.cursorarrow"},
    {"Double Click", "mouse:double", "cursorarrow.click.2"},
    {"Middle Click", "mouse:middle", "computermouse"},
    {"Ctrl+Click", "mouse:cmd+left", "command"},
    {"Shift+Click", "mouse:shift+left", "shift"},
    {"Alt+Click", "mouse:alt+left", "option"},
}};

constexpr std::array<ActionOption, 4> arrowOptions{{
    {"Up Arrow", "key:up", "arrow.up"},
    {"Down Arrow", "key:down", "arrow.down"},
    {"Left Arrow", "key:left", "arrow.left"},
    {"Right Arrow", "key:right", "arrow.right"},
}};

constexpr std::array<ActionOption, 7> keyOptions{{
    {"Space", "key:space", "space"},
    {"Return", "key:return", "return"},
    {"Escape", "key:escape", "escape"},
    {"Tab", "key:tab", "arrow.right.to.line"},
    {"Delete", "key:delete", "delete.left"},
    {"Page Up", "key:pageup", "arrow.up.doc"},
    {"Page Down", "key:pagedown", "arrow.down.doc"},
}};

constexpr std::array<ActionOption, 8> mediaOptions{{
    {"Play/Pause", "media:playpause", "playpause"},
    {"Next Track", "media:next", "forward.end"},
    {"Previous Track", "media:prev", "backward.end"},
    {"Volume Up", "media:volup", "speaker.wave.3"},
    {"Volume Down", "media:voldown", "speaker.wave.1"},
    {"Mute", "media:mute", "speaker.slash"},
    {"Brightness Up", "media:brightup", "sun.max"},
    {"Brightness Down", "media:brightdown", "sun.min"},
}};

constexpr std::array<ActionOption, 1> voiceOptions{{
    {"Dictate (hold to talk)", "voice:dictate", "mic.fill"},
}};

constexpr std::array<ActionOption, 4> desktopOptions{{
    // The desktop's own commands, pressed with whatever key the running desktop binds to them.
    {"Workspace Left", "desktop:left", "rectangle.lefthalf.inset.filled.arrow.left"},
    {"Workspace Right", "desktop:right", "rectangle.righthalf.inset.filled.arrow.right"},
    {"Overview", "desktop:overview", "rectangle.3.group"},
    {"Application windows", "desktop:apps", "macwindow.on.rectangle"},
}};

// Each group's span refers to one of the arrays above. The order here is the order in which the
// picker shows its submenus.
constexpr std::array<ActionGroup, 6> groups{{
    {"Mouse", mouseOptions},
    {"Arrow Keys", arrowOptions},
    {"Keys", keyOptions},
    {"Media", mediaOptions},
    {"Voice", voiceOptions},
    {"Desktops", desktopOptions},
}};

}  // namespace

std::span<const ActionGroup> actionGroups() { return groups; }

// Scans every option of every group in order, 31 options in all. The pointer returned points into
// static storage and stays valid. No action string here appears twice, so the first match is the
// only one; a new duplicate would be hidden behind the earlier entry.
const ActionOption* findCatalogueOption(std::string_view action) {
    for (const ActionGroup& group : groups) {
        for (const ActionOption& option : group.options) {
            if (option.value == action) return &option;
        }
    }
    return nullptr;
}

}  // namespace padlark::actions
