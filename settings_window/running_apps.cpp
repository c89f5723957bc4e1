/*
 * Lists the session's application windows from the X root window's client list, then narrows them
 * to the apps offered to the user. sessionWindows opens its own X connection and keeps windows
 * that are of normal type, are not kept off the taskbar, and yield an app id. For each it fills in
 * the pid and, when app info has a path, a display name. offeredApps then drops empty ids, this
 * app's own bundle id or pid, and case-insensitive duplicates, and sorts the rest by title.
 */
#include "settings_window/running_apps.h"

#include <algorithm>
#include <set>

#include "app/single_instance.h"
#include "settings_window/app_info.h"

// Xlib last: its macros clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_workspace.h"

namespace padlark::ui {

// Takes windows by value so that kept entries can be moved into the result.
std::vector<RunningApp> offeredApps(std::vector<RunningApp> windows, std::int64_t ownPid) {
    const QString own = QString::fromLatin1(padlark::app::kBundleId);
    std::vector<RunningApp> offer;
    std::set<QString> seen;
    for (RunningApp& app : windows) {
        if (app.id.empty()) continue;
        const QString id = QString::fromStdString(app.id);
        // An ownPid of 0 turns off the pid test, which leaves only the bundle id to exclude this
        // app's own windows.
        if (id.compare(own, Qt::CaseInsensitive) == 0 || (ownPid != 0 && app.pid == ownPid)) continue;
        // The first window for each id wins, compared in lower case: with "Foo" followed by "foo",
        // only the "Foo" entry stays.
        if (!seen.insert(id.toLower()).second) continue;
        offer.push_back(std::move(app));
    }
    // The title falls back to the id when no name was found. stable_sort keeps the client-list
    // order among titles that compare equal ignoring case.
    auto title = [](const RunningApp& app) { return app.name.isEmpty() ? QString::fromStdString(app.id) : app.name; };
    std::stable_sort(offer.begin(), offer.end(), [&](const RunningApp& a, const RunningApp& b) {
        return title(a).compare(title(b), Qt::CaseInsensitive) < 0;
    });
    return offer;
}

namespace {
using padlark::platform::linux_os::X11Connection;
using padlark::platform::linux_os::X11Workspace;

// One X property read as 32-bit items; empty when absent.
std::vector<unsigned long> cardinals(Display* dpy, Window w, Atom property, Atom type, long max) {
    // Empty on a failed call, on no data, or on a property of another type or a format other than
    // 32. Xlib returns format-32 items as C longs, hence unsigned long. max limits the item count
    // read.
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
// Whether the window is one a user would call the application's: of the normal type (or of no
// stated type, which means normal for a top-level window) and not kept off the taskbar.
bool isApplicationWindow(Display* dpy, Window w, const X11Connection& x) {
    const std::vector<unsigned long> types = cardinals(dpy, w, x.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 16);
    // Only the first listed type decides the result; a window whose first type is not normal is
    // rejected.
    if (!types.empty() && types.front() != x.atom("_NET_WM_WINDOW_TYPE_NORMAL")) return false;
    const Atom skip = x.atom("_NET_WM_STATE_SKIP_TASKBAR");
    for (unsigned long state : cardinals(dpy, w, x.atom("_NET_WM_STATE"), XA_ATOM, 32))
        if (state == skip) return false;
    return true;
}
}  // namespace

std::vector<RunningApp> sessionWindows() {
    X11Connection x;
    std::vector<RunningApp> apps;
    if (!x.ok()) return apps;
    X11Workspace workspace(x);
    // app_id writes into this fixed buffer, and windows for which it reports failure are skipped.
    char id[256];
    for (unsigned long w : cardinals(x.display(), x.root(), x.atom("_NET_CLIENT_LIST"), XA_WINDOW, 4096)) {
        if (!isApplicationWindow(x.display(), w, x)) continue;
        if (!workspace.app_id(w, id, sizeof id)) continue;
        RunningApp app;
        app.id = id;
        app.pid = workspace.window_pid(w);
        const AppInfo info = appInfo(app.id);
        // The name stays empty when app info has no path, which makes offeredApps fall back to the
        // id.
        if (!info.path.isEmpty()) app.name = info.name;
        apps.push_back(std::move(app));
    }
    return apps;
}

}  // namespace padlark::ui
