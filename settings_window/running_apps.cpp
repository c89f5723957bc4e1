#include "settings_window/running_apps.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/single_instance.h"
#include "settings_window/app_info.h"

// Xlib last: its macros clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_workspace.h"

namespace padlark::ui {

std::vector<RunningApp> offeredApps(std::vector<RunningApp> windows, std::int64_t ownPid) {
    const QString own = QString::fromLatin1(padlark::app::kBundleId);
    std::vector<RunningApp> offer;
    std::set<QString> seen;
    for (RunningApp& app : windows) {
        if (app.id.empty()) continue;
        const QString id = QString::fromStdString(app.id);
        if (id.compare(own, Qt::CaseInsensitive) == 0 || (ownPid != 0 && app.pid == ownPid)) continue;
        if (!seen.insert(id.toLower()).second) continue;
        offer.push_back(std::move(app));
    }
    std::stable_sort(offer.begin(), offer.end(),
                     [](const RunningApp& a, const RunningApp& b) { return a.name < b.name; });
    return offer;
}

namespace {
using padlark::platform::linux_os::X11Connection;

// One X property read as bytes (8-bit) or as 32-bit items; empty when absent.
std::vector<unsigned long> cardinals(Display* dpy, Window w, Atom property, Atom type, long max) {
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

std::string text(Display* dpy, Window w, Atom property) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(dpy, w, property, 0, 256, False, AnyPropertyType, &actual, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 8 && count > 0) {
            const char* s = reinterpret_cast<const char*>(data);
            out.assign(s, strnlen(s, count));
        }
        XFree(data);
    }
    return out;
}

// The same order as the frontmost application's id: GTK application id, desktop entry (KDE's or
// BAMF's property, or the Flatpak application), WM_CLASS class.
std::string windowAppId(const X11Connection& x, Window w, std::int64_t pid) {
    Display* dpy = x.display();
    if (std::string id = text(dpy, w, x.atom("_GTK_APPLICATION_ID")); !id.empty()) return id;
    char buffer[256];
    for (const char* property : {"_KDE_NET_WM_DESKTOP_FILE", "_BAMF_DESKTOP_FILE"}) {
        const std::string path = text(dpy, w, x.atom(property));
        if (!path.empty() &&
            padlark::platform::linux_os::desktop_id_from_path(path.c_str(), buffer, sizeof buffer))
            return buffer;
    }
    if (pid > 0) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%lld/root/.flatpak-info", static_cast<long long>(pid));
        if (std::FILE* f = std::fopen(path, "re")) {
            char info[4096];
            const std::size_t n = std::fread(info, 1, sizeof info - 1, f);
            std::fclose(f);
            info[n] = '\0';
            if (padlark::platform::linux_os::flatpak_app_from_info(info, buffer, sizeof buffer)) return buffer;
        }
    }
    XClassHint hint{};
    std::string id;
    if (XGetClassHint(dpy, w, &hint)) {
        if (hint.res_class) id = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return id;
}
}  // namespace

std::vector<RunningApp> sessionWindows() {
    X11Connection x;
    std::vector<RunningApp> apps;
    if (!x.ok()) return apps;
    Display* dpy = x.display();
    const Atom pidAtom = x.atom("_NET_WM_PID");
    for (unsigned long w : cardinals(dpy, x.root(), x.atom("_NET_CLIENT_LIST"), XA_WINDOW, 4096)) {
        RunningApp app;
        const std::vector<unsigned long> pid = cardinals(dpy, w, pidAtom, XA_CARDINAL, 1);
        if (!pid.empty()) app.pid = static_cast<std::int64_t>(pid.front());
        app.id = windowAppId(x, w, app.pid);
        if (app.id.empty()) continue;
        const AppInfo info = appInfo(app.id);
        if (!info.path.isEmpty()) app.name = info.name;
        apps.push_back(std::move(app));
    }
    return apps;
}

}  // namespace padlark::ui
