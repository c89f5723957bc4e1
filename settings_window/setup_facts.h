// Finding out what the General page's setup lines need to know, and carrying out their fixes,
// on the real system: the session's environment, the X display, the session bus, the remote's
// device files (through the setup checks' own look at them), and the desktop's settings programs.
#pragma once

#include <QString>

#include "settings_window/setup_lines.h"

namespace padlark::app {
class AppState;
}

namespace padlark::ui {

SetupFacts gatherSetupFacts(const padlark::app::AppState& state);

// Carries out a line's fix; false when nothing could do it (the line then says so).
class SetupFixer {
public:
    virtual ~SetupFixer() = default;
    virtual bool startPortal() = 0;
    virtual bool allowInput() = 0;
    virtual bool openBluetoothSettings() = 0;
    virtual bool copyToClipboard(const QString& text) = 0;
    virtual bool installShellExtension() { return false; }
};

SetupFixer& systemSetupFixer();

}  // namespace padlark::ui
