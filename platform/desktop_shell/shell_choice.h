// Which desktop shell can tell the frontmost application in a Wayland session that is not a
// wlroots compositor: KWin on KDE Plasma, GNOME Shell on GNOME, from XDG_CURRENT_DESKTOP (a
// colon-separated list such as "ubuntu:GNOME" or "KDE").
#pragma once

#include <string>

namespace padlark::platform::desktop_shell {

enum class Shell { Other, Kwin, Gnome };

Shell shell_for_desktop(const std::string& current_desktop);

// Where the copy of the KWin script is written: $XDG_RUNTIME_DIR/padlark, else the user's
// cache directory (never a shared directory such as /tmp); empty when neither is known.
std::string script_directory(const char* runtime_dir, const char* cache_home, const char* home);

}  // namespace padlark::platform::desktop_shell
