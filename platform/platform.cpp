#include "platform/platform.h"

#include <cstring>

namespace padlark::platform {

namespace {
Platform g_platform;

struct DesktopCommandName {
    const char* name;
    DesktopCommand command;
    // Most desktops switch workspaces with Ctrl+Alt and an arrow and open their overview with
    // the Super key alone; none shares a key for the windows of one application.
    const char* usual;
};
constexpr DesktopCommandName kDesktopCommands[kDesktopCommandCount] = {
    {"left", DesktopCommand::WorkspaceLeft, "key:ctrl+alt+left"},
    {"right", DesktopCommand::WorkspaceRight, "key:ctrl+alt+right"},
    {"overview", DesktopCommand::Overview, "key:127"},
    {"apps", DesktopCommand::AppWindows, ""},
};
}  // namespace

Platform& current() { return g_platform; }

void install(const Platform& platform) { g_platform = platform; }

bool desktop_command_named(const char* name, DesktopCommand* out) {
    for (const DesktopCommandName& entry : kDesktopCommands)
        if (std::strcmp(entry.name, name) == 0) {
            *out = entry.command;
            return true;
        }
    return false;
}

const char* default_desktop_shortcut(DesktopCommand command) {
    return kDesktopCommands[static_cast<int>(command)].usual;
}

}  // namespace padlark::platform
