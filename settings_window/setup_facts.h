// Finding out what the General page's setup lines need to know, and carrying out their fixes,
// on the real system: the session's environment, the X display, the session bus, the remote's
// hidraw device files, and the desktop's settings programs.
#pragma once

#include <QString>

#include "settings_window/setup_lines.h"

namespace padlark::app {
class AppState;
}

namespace padlark::ui {

// The remotes' device files under a sysfs and a /dev root ("/sys", "/dev" on the system):
// hidraw nodes whose HID id names the remote vendor and a known remote model. closed receives
// those this process can neither read nor write.
void findRemoteNodes(const QString& sysRoot, const QString& devRoot, QStringList* nodes, QStringList* closed);

SetupFacts gatherSetupFacts(const padlark::app::AppState& state);

// Carries out a line's fix; false when nothing could do it (the line then says so).
class SetupFixer {
public:
    virtual ~SetupFixer() = default;
    virtual bool startPortal() = 0;
    virtual bool openBluetoothSettings() = 0;
    virtual bool copyToClipboard(const QString& text) = 0;
};

SetupFixer& systemSetupFixer();

}  // namespace padlark::ui
