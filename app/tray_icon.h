// The tray icon. Panels come dark or light and the application's palette says nothing about
// the panel's, so the glyph is light with a dark outline: it reads on either. The filled form
// means a remote is connected and Padlark is on; the disabled form is faded.
#pragma once

#include <string_view>

#include <QIcon>
#include <QImage>

namespace padlark::app {

// One rendering of the tray glyph, `side` pixels square, on a transparent background.
QImage trayIconImage(std::string_view symbol, int side, bool disabled);

// Every size panels ask for.
QIcon trayIcon(std::string_view symbol, bool disabled);

}  // namespace padlark::app
