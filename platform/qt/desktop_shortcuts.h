// The keys the running desktop binds to its own workspace and overview commands, asked once
// when Padlark starts: GNOME's from its settings schemas, KDE's from its global shortcuts
// service; the usual keys elsewhere. Each is turned into a key action of the action language,
// so the engine presses it like any other.
#pragma once

#include <string>
#include <string_view>

#include <QDBusConnection>

#include "platform/platform.h"

namespace padlark::platform::qt {

enum class DesktopFamily { Gnome, Kde, Other };

// From $XDG_CURRENT_DESKTOP's colon-separated names ("ubuntu:GNOME", "KDE").
DesktopFamily desktop_family(std::string_view current_desktop);

// "<Super><Alt>Left" (GTK's accelerator form) as "key:super+alt+left"; "" when the action
// language cannot press it or it names no key.
std::string action_for_accelerator(std::string_view accelerator);

// A key and modifiers as Qt numbers them (KDE's global shortcuts), as a key action; "" as above.
std::string action_for_qt_key(int key);

// What GNOME binds: the first binding of the command's key that the action language can press;
// "" when the schema is not installed or binds nothing pressable.
std::string gnome_shortcut(DesktopCommand command);

// What KDE's global shortcuts service on `bus` binds to the command; "" when the service is
// not there, does not know the command, or binds nothing pressable.
std::string kde_shortcut(DesktopCommand command, const QDBusConnection& bus);

// The answers for one session, asked once: the desktop's own bindings where it has them, else
// the usual keys (except where the desktop is known and binds nothing).
class SessionShortcuts final : public DesktopShortcuts {
public:
    SessionShortcuts(DesktopFamily family, const QDBusConnection& bus);
    const char* shortcut(DesktopCommand command) override;

private:
    std::string keys_[kDesktopCommandCount];
};

}  // namespace padlark::platform::qt
