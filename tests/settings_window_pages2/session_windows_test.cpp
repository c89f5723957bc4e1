// The running applications "Add App" offers, read from a private X server: each window of the
// client list named exactly as the frontmost application would be, so a rule added from the
// list matches that application when it comes to the front.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services/running_apps.h"

// Xlib last: its macros clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_workspace.h"
#include "tests/platform_linux/xvfb_server.h"

namespace padlark::testing {
namespace {

TEST(SessionWindows, NamedLikeTheFrontmostApplication) {
    XvfbServer server(640, 480);
    if (server.missing()) GTEST_SKIP() << server.why();
    ASSERT_TRUE(server.ok()) << server.why();
    ASSERT_EQ(::setenv("DISPLAY", server.display(), 1), 0);
    Display* dpy = XOpenDisplay(server.display());
    ASSERT_NE(dpy, nullptr);
    const Window root = DefaultRootWindow(dpy);
    auto window = [&] { return XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0); };
    auto text = [&](Window w, const char* property, const char* value) {
        XChangeProperty(dpy, w, XInternAtom(dpy, property, False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(value),
                        static_cast<int>(std::strlen(value)));
    };
    const Window gtk = window(), kde = window(), classOnly = window(), nameless = window();
    text(gtk, "_GTK_APPLICATION_ID", "org.gnome.TextEditor");
    const long pid = 4242;
    XChangeProperty(dpy, gtk, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // A desktop file given as a path: both readers must reduce it to the entry id.
    text(kde, "_KDE_NET_WM_DESKTOP_FILE", "/usr/share/applications/org.kde.kate.desktop");
    XClassHint hint{const_cast<char*>("vlc"), const_cast<char*>("VLC")};
    XSetClassHint(dpy, classOnly, &hint);
    // Windows with an id that are no application's own: a dock, a panel kept off the taskbar, the
    // desktop, a splash screen. A dialog typed normal first is kept.
    auto typed = [&](Window w, const char* id, std::vector<const char*> types) {
        text(w, "_GTK_APPLICATION_ID", id);
        std::vector<Atom> atoms;
        for (const char* t : types) atoms.push_back(XInternAtom(dpy, t, False));
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    };
    const Window dock = window(), desktop = window(), splash = window(), panel = window(), normalTyped = window();
    typed(dock, "net.launchpad.plank", {"_NET_WM_WINDOW_TYPE_DOCK"});
    typed(desktop, "org.gnome.Nautilus.Desktop", {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_NORMAL"});
    typed(splash, "org.example.Splash", {"_NET_WM_WINDOW_TYPE_SPLASH"});
    typed(normalTyped, "org.example.Typed", {"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG"});
    text(panel, "_GTK_APPLICATION_ID", "org.example.Panel");
    const Atom skip = XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False);
    XChangeProperty(dpy, panel, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&skip), 1);
    const Window list[] = {gtk, dock, kde, desktop, classOnly, splash, nameless, panel, normalTyped};
    XChangeProperty(dpy, root, XInternAtom(dpy, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list), 9);
    XSync(dpy, False);

    platform::linux_os::X11Connection x(server.display());
    platform::linux_os::X11Workspace workspace(x);
    const std::vector<ui::RunningApp> apps = ui::sessionWindows(workspace);
    std::vector<std::string> ids;
    for (const ui::RunningApp& app : apps) ids.push_back(app.id);
    // The window without any name and the helper windows are left out.
    ASSERT_EQ(ids, (std::vector<std::string>{"org.gnome.TextEditor", "org.kde.kate", "VLC", "org.example.Typed"}));
    EXPECT_EQ(apps[0].pid, 4242);
    EXPECT_EQ(apps[1].pid, 0);

    const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    const Window shown[] = {gtk, kde, classOnly, normalTyped};
    for (std::size_t i = 0; i < apps.size(); ++i) {
        XChangeProperty(dpy, root, active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&shown[i]), 1);
        XSync(dpy, False);
        char front[256];
        ASSERT_TRUE(workspace.frontmost_app(front, sizeof front));
        EXPECT_EQ(std::string(front), apps[i].id);
    }
    XCloseDisplay(dpy);
}

}  // namespace
}  // namespace padlark::testing
