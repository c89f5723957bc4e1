// The workspace on X11: the application id of a window, of the frontmost one and of every
// application window of the session, and shell commands.
#pragma once

#include "platform/linux/x11_connection.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {

class X11Workspace final : public Workspace {
public:
    explicit X11Workspace(X11Connection& connection);

    // The application id of the active window (_NET_ACTIVE_WINDOW, or the focus window when no
    // window manager sets it), as app_id gives it.
    bool frontmost_app(char* out, std::size_t cap) override;
    void run_shell(const char* command_line) override;
    // The normal top-level windows of the client list (_NET_CLIENT_LIST) that app_id names. A
    // window whose _NET_WM_WINDOW_TYPE is anything but normal, or that asks to stay off the
    // taskbar, is left out.
    std::vector<RunningApplication> running_applications() override;

    // A top-level window's application id, in order: its GTK application id, its desktop entry
    // id (KDE's or BAMF's property, or the Flatpak application it runs in), its WM_CLASS class.
    // Per-app rules are keyed by this id, so everything that names a window uses it. False (and
    // nothing written) when the window has none or no longer exists.
    bool app_id(Window w, char* out, std::size_t cap);
    // The process that says it owns the window (_NET_WM_PID), 0 when it does not say.
    long window_pid(Window w);

private:
    Window active_window();
    bool string_property(Window w, Atom property, char* out, std::size_t cap);
    bool from_flatpak(Window w, char* out, std::size_t cap);
    bool is_application_window(Window w);

    X11Connection& x_;
    Atom net_active_window_ = 0;
    Atom gtk_application_id_ = 0;
    Atom kde_desktop_file_ = 0;
    Atom bamf_desktop_file_ = 0;
    Atom net_wm_pid_ = 0;
};

// The desktop entry id in a .desktop file path or name: "/usr/share/applications/org.a.B.desktop"
// gives "org.a.B". Writes nothing and returns false for an empty result.
bool desktop_id_from_path(const char* path, char* out, std::size_t cap);

// The application name in the text of a Flatpak info file ("[Application]" section, "name=").
bool flatpak_app_from_info(const char* text, char* out, std::size_t cap);

// Reads up to cap-1 bytes of a regular file into out (NUL-terminated). Never waits: the path lies
// inside another process's root, where a FIFO or a device could stand in its place, and those
// are refused.
bool read_regular_file(const char* path, char* out, std::size_t cap);

}  // namespace padlark::platform::linux_os
