/*
 * Answers screen geometry from Qt's screen list and runs shell commands through /bin/sh;
 * everything else in these no-device classes is inline and does nothing.
 */
#include "platform/qt/no_devices.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

namespace padlark::platform::qt {

namespace {
Rect to_rect(const QRect& r) {
    return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}
}  // namespace

// Screens are tried in Qt's order, and the first whose geometry contains p wins; out may be null
// when only the yes/no answer is wanted.
bool NoDeviceDesktop::display_containing(Point p, Rect* out) {
    for (QScreen* screen : QGuiApplication::screens()) {
        Rect r = to_rect(screen->geometry());
        if (r.contains(p)) {
            if (out) *out = r;
            return true;
        }
    }
    return false;
}

Rect NoDeviceDesktop::main_display() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, a fixed 1920×1080 rectangle at the origin is returned.
    return screen ? to_rect(screen->geometry()) : Rect{0, 0, 1920, 1080};
}

void NoDeviceWorkspace::run_shell(const char* command_line) {
    // A null or empty command line starts nothing.
    if (!command_line || !*command_line) return;
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(command_line)});
}

}  // namespace padlark::platform::qt
