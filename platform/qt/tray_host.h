// Whether the session has somewhere to show a tray icon: a StatusNotifier host (the watcher
// owns its name on the session bus and says a host is registered) or an X11 system tray (some
// client owns the tray selection of the default screen). Without either, an icon is nowhere to
// be seen and the application has to show itself another way.
#pragma once

#include <QDBusConnection>

namespace padlark::platform::qt {

// The StatusNotifier side, asked of `bus`.
bool statusNotifierHostPresent(const QDBusConnection& bus);

// The X11 side, asked of the named display (nullptr: $DISPLAY). False without a display.
bool x11SystemTrayPresent(const char* display_name = nullptr);

// Either, on the session's own bus and display.
bool trayHostPresent();

}  // namespace padlark::platform::qt
