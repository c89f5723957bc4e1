#include "voice/hud/voice_hud_compositor.h"

#include <QByteArray>
#include <QGuiApplication>

#if __has_include(<QtGui/qguiapplication_platform.h>)
#include <QtGui/qguiapplication_platform.h>
#endif

// Xlib last: its macros (None, Bool, Status) would clash with Qt's names.
#include <X11/Xlib.h>

namespace padlark::voice {

bool desktopComposites() {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb")) return true;  // Wayland always composites; offscreen has no desktop
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display()) return false;
    Display* display = x11->display();
    // A compositing manager owns the selection _NET_WM_CM_S<screen>.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, selection) != 0;
#else
    return false;
#endif
}

}  // namespace padlark::voice
