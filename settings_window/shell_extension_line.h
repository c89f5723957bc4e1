// The General page's line for Padlark's GNOME Shell extension, shown only in a GNOME Wayland
// session: what the extension is for, and an "Install…" button that installs it for the user.
// The line itself is pure; the facts and the installing talk to the Shell.
#pragma once

#include "settings_window/setup_lines.h"

namespace padlark::ui {

SetupLine shellExtensionLine(SetupFacts::ShellExtension state);

// Whether this is a GNOME Wayland session, and how the extension stands there.
SetupFacts::ShellExtension gnomeShellExtensionState();
// Installs the extension for this user and switches it on (live, or at the next login); false
// when it could not be installed (the reason goes to the log).
bool installGnomeShellExtension();

}  // namespace padlark::ui
