// The tray menu's items for the current application state, in order: what each says, whether
// it can be chosen, its check mark and shortcut, and what it does.
#pragma once

#include <string_view>
#include <vector>

#include <QString>

namespace padlark::app {

class AppState;

enum class MenuCommand { None, Grant, ToggleEnabled, ShowSettings, Quit };

struct StatusMenuItem {
    bool separator = false;
    QString title;
    bool enabled = false;
    bool checkable = false;
    bool checked = false;
    QString shortcut;         // "Ctrl+," ...; empty for none
    std::string_view symbol;  // shown beside the title; empty for none
    MenuCommand command = MenuCommand::None;
};

// "Padlark is off", "No remote connected", "Siri Remote (2nd generation) connected",
// "2 remotes connected".
QString statusLine(const AppState& state);

std::vector<StatusMenuItem> statusMenuItems(const AppState& state);

}  // namespace padlark::app
