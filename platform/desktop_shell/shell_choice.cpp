/*
 * Picks the desktop shell from a colon-separated desktop list, and the directory for the KWin
 * script copy from three environment values; both are pure functions of their arguments.
 */
#include "platform/desktop_shell/shell_choice.h"

namespace padlark::platform::desktop_shell {

Shell shell_for_desktop(const std::string& current_desktop) {
    std::size_t start = 0;
    // Returns on the first segment that is exactly "KDE" or "GNOME": "ubuntu:GNOME" gives Gnome,
    // while an empty string yields one empty segment and then Other.
    while (start <= current_desktop.size()) {
        std::size_t end = current_desktop.find(':', start);
        if (end == std::string::npos) end = current_desktop.size();
        const std::string name = current_desktop.substr(start, end - start);
        if (name == "KDE") return Shell::Kwin;
        if (name == "GNOME") return Shell::Gnome;
        start = end + 1;
    }
    return Shell::Other;
}

std::string script_directory(const char* runtime_dir, const char* cache_home, const char* home) {
    // Only absolute paths count; a null, empty or relative value falls through to the next
    // candidate.
    if (runtime_dir && runtime_dir[0] == '/') return std::string(runtime_dir) + "/padlark";
    if (cache_home && cache_home[0] == '/') return std::string(cache_home) + "/padlark";
    if (home && home[0] == '/') return std::string(home) + "/.cache/padlark";
    return {};
}

}  // namespace padlark::platform::desktop_shell
