/*
 * Names the focused and the running applications of an X session from window properties.
 * frontmost_app() takes the window from _NET_ACTIVE_WINDOW, or from the input focus when that
 * property yields no data. app_id() then tries, in turn, the GTK application id, the KDE and BAMF
 * desktop-file properties reduced to an entry id, the /.flatpak-info of the window's process, and
 * finally the WM_CLASS class. running_applications() runs the same lookup for each window of
 * _NET_CLIENT_LIST that passes is_application_window(). Strings go out through copy_out, which
 * truncates to the buffer and treats an empty value as not found, so the next source is tried.
 */
#include "platform/linux/x11_workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/linux/shell_command.h"

namespace padlark::platform::linux_os {

namespace {

// One X property read as 32-bit items; empty when absent.
std::vector<unsigned long> cardinals(Display* dpy, Window w, Atom property, Atom type, long max) {
    // Xlib hands format-32 data to the client as an array of long whatever the word size, so items
    // are read as unsigned long. A wrong type or format gives an empty vector, and at most max
    // items are requested.
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(dpy, w, property, 0, max, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (actual == type && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            out.assign(items, items + count);
        }
        XFree(data);
    }
    return out;
}

// Upper bounds of the property reads: far more windows and states than a session has.
constexpr long kMaxClientWindows = 4096;
constexpr long kMaxWindowTypes = 16;
constexpr long kMaxWindowStates = 32;

// Copies at most cap - 1 bytes and terminates them; an empty source counts as failure so callers
// move on. Example: 10 bytes into cap 8 gives 7 bytes and the NUL.
bool copy_out(const char* text, std::size_t length, char* out, std::size_t cap) {
    if (!out || cap == 0 || length == 0) return false;
    if (length >= cap) length = cap - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

}  // namespace

// Example: "/usr/share/applications/foo.desktop" gives "foo"; a name without the suffix is copied
// whole, and a bare ".desktop" leaves nothing and returns false.
bool desktop_id_from_path(const char* path, char* out, std::size_t cap) {
    if (!path) return false;
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    std::size_t length = std::strlen(base);
    static constexpr char kSuffix[] = ".desktop";
    constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;
    if (length >= kSuffixLength && std::strcmp(base + length - kSuffixLength, kSuffix) == 0) length -= kSuffixLength;
    return copy_out(base, length, out, cap);
}

// Walks the key file line by line. A line starting with '[' opens a section, matched on its first
// 13 characters, and only the first name= line inside [Application] is used, with trailing CR and
// spaces trimmed.
bool flatpak_app_from_info(const char* text, char* out, std::size_t cap) {
    bool in_application = false;
    const char* line = text;
    while (line && *line) {
        const char* end = std::strchr(line, '\n');
        const std::size_t length = end ? static_cast<std::size_t>(end - line) : std::strlen(line);
        if (length > 0 && line[0] == '[') {
            in_application = length >= 13 && std::strncmp(line, "[Application]", 13) == 0;
        } else if (in_application && length > 5 && std::strncmp(line, "name=", 5) == 0) {
            std::size_t value = length - 5;
            while (value > 0 && (line[5 + value - 1] == '\r' || line[5 + value - 1] == ' ')) --value;
            return copy_out(line + 5, value, out, cap);
        }
        line = end ? end + 1 : nullptr;
    }
    return false;
}

// Atoms are looked up once, here; frontmost_app, app_id, window_pid and running_applications check
// ok() before using them.
X11Workspace::X11Workspace(X11Connection& connection) : x_(connection) {
    if (!x_.ok()) return;
    net_active_window_ = x_.atom("_NET_ACTIVE_WINDOW");
    gtk_application_id_ = x_.atom("_GTK_APPLICATION_ID");
    kde_desktop_file_ = x_.atom("_KDE_NET_WM_DESKTOP_FILE");
    bamf_desktop_file_ = x_.atom("_BAMF_DESKTOP_FILE");
    net_wm_pid_ = x_.atom("_NET_WM_PID");
}

Window X11Workspace::active_window() {
    Display* dpy = x_.display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window window = None;
    // When this call returns data, its answer stands even if malformed, which yields None; the
    // focus fallback runs only when no data comes back.
    if (XGetWindowProperty(dpy, x_.root(), net_active_window_, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && count == 1) window = *reinterpret_cast<Window*>(data);
        XFree(data);
        return window;  // a window manager that says "none" means none
    }
    // No window manager: the focus window, or the top-level window that holds it.
    int revert = 0;
    XGetInputFocus(dpy, &window, &revert);
    // PointerRoot and None name no window, so there is no application to report.
    if (window == PointerRoot || window == None) return None;
    // Climbs from the focus window towards the root, at most 32 levels, to the first window with a
    // WM_CLASS hint; reaching the root or a failed tree query gives None.
    for (int depth = 0; depth < 32 && window && window != x_.root(); ++depth) {
        XClassHint hint{};
        if (XGetClassHint(dpy, window, &hint)) {
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            return window;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, window, &root, &parent, &children, &n)) break;
        if (children) XFree(children);
        window = parent;
    }
    return None;
}

bool X11Workspace::string_property(Window w, Atom property, char* out, std::size_t cap) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for up to 256 32-bit units, so at most 1024 bytes, of any type. Only 8-bit data counts,
    // cut at its first NUL.
    if (XGetWindowProperty(x_.display(), w, property, 0, 256, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return false;
    bool ok = false;
    if (format == 8 && count > 0) {
        const char* text = reinterpret_cast<const char*>(data);
        ok = copy_out(text, strnlen(text, count), out, cap);
    }
    XFree(data);
    return ok;
}

long X11Workspace::window_pid(Window w) {
    if (!x_.ok() || w == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(x_.display(), w, net_wm_pid_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        // A format-32 CARD32 is stored by Xlib in a long; zero or negative values become 0,
        // meaning unknown.
        if (type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid > 0 ? pid : 0;
}

bool X11Workspace::from_flatpak(Window w, char* out, std::size_t cap) {
    const long pid = window_pid(w);
    if (pid <= 0) return false;
    char path[64];
    // The process's /proc root shows its own file system, so a sandboxed app's /.flatpak-info is
    // read from outside. Text past 4095 bytes is cut.
    std::snprintf(path, sizeof path, "/proc/%ld/root/.flatpak-info", pid);
    char text[4096];
    return read_regular_file(path, text, sizeof text) && flatpak_app_from_info(text, out, cap);
}

bool read_regular_file(const char* path, char* out, std::size_t cap) {
    if (cap == 0) return false;
    // O_NONBLOCK keeps the open from waiting on a FIFO, and fstat rejects anything but a regular
    // file before any byte is read.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::size_t n = 0;
    // Reads until end of file, a failed read, or cap - 1 bytes, retrying interrupted reads. The
    // text is always terminated, and an empty file still returns true with an empty string.
    while (n < cap - 1) {
        const ssize_t got = ::read(fd, out + n, cap - 1 - n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += static_cast<std::size_t>(got);
    }
    ::close(fd);
    out[n] = '\0';
    return true;
}

bool X11Workspace::frontmost_app(char* out, std::size_t cap) {
    if (!x_.ok() || !out || cap == 0) return false;
    return app_id(active_window(), out, cap);
}

bool X11Workspace::app_id(Window w, char* out, std::size_t cap) {
    if (!x_.ok() || !out || cap == 0 || w == None) return false;
    char path[512];
    // The GTK id goes straight into out; the desktop-file properties pass through path first,
    // because a full path or ".desktop" name must be reduced.
    if (string_property(w, gtk_application_id_, out, cap)) return true;
    // KDE's property is usually the entry id already, but a path or a ".desktop" name comes
    // out the same.
    for (const Atom property : {kde_desktop_file_, bamf_desktop_file_})
        if (string_property(w, property, path, sizeof path) && desktop_id_from_path(path, out, cap)) return true;
    if (from_flatpak(w, out, cap)) return true;
    XClassHint hint{};
    if (!XGetClassHint(x_.display(), w, &hint)) return false;
    bool ok = false;
    // The class part of WM_CLASS is the last resort; the instance name is only freed.
    if (hint.res_class) ok = copy_out(hint.res_class, std::strlen(hint.res_class), out, cap);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return ok;
}

void X11Workspace::run_shell(const char* command_line) { run_shell_command(command_line); }

// Whether the window is one a user would call the application's: of the normal type (or of no
// stated type, which means normal for a top-level window) and not kept off the taskbar.
bool X11Workspace::is_application_window(Window w) {
    Display* dpy = x_.display();
    const std::vector<unsigned long> types =
        cardinals(dpy, w, x_.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, kMaxWindowTypes);
    // Only the first listed type is judged; a window with no type list counts as normal.
    if (!types.empty() && types.front() != x_.atom("_NET_WM_WINDOW_TYPE_NORMAL")) return false;
    const Atom skip = x_.atom("_NET_WM_STATE_SKIP_TASKBAR");
    // Any _NET_WM_STATE_SKIP_TASKBAR entry excludes the window.
    for (unsigned long state : cardinals(dpy, w, x_.atom("_NET_WM_STATE"), XA_ATOM, kMaxWindowStates))
        if (state == skip) return false;
    return true;
}

std::vector<RunningApplication> X11Workspace::running_applications() {
    std::vector<RunningApplication> apps;
    if (!x_.ok()) return apps;
    char id[256];
    // Without a client list the result is empty. Windows whose id cannot be found are dropped, and
    // ids longer than 255 bytes are cut.
    for (unsigned long w :
         cardinals(x_.display(), x_.root(), x_.atom("_NET_CLIENT_LIST"), XA_WINDOW, kMaxClientWindows)) {
        if (!is_application_window(w)) continue;
        if (!app_id(w, id, sizeof id)) continue;
        // The pid is 0 when the window does not state one.
        apps.push_back({id, window_pid(w)});
    }
    return apps;
}

}  // namespace padlark::platform::linux_os
