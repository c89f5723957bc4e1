/*
 * Turns the session's running application windows into the list an "Add App" menu offers.
 * sessionWindows reads each window's id and process and names it from its desktop entry;
 * offeredApps takes such a list, drops unusable and own entries, keeps one per id and sorts it by
 * the title shown.
 */
#include "services/running_apps.h"

#include <algorithm>
#include <set>

#include "app_core/bundle_id.h"
#include "platform/platform.h"
#include "services/app_info.h"

namespace padlark::ui {

std::vector<RunningApp> offeredApps(std::vector<RunningApp> windows, std::int64_t ownPid) {
    const QString own = QString::fromLatin1(padlark::app::kBundleId);
    std::vector<RunningApp> offer;
    std::set<QString> seen;
    for (RunningApp& app : windows) {
        if (app.id.empty()) continue;
        const QString id = QString::fromStdString(app.id);
        // An ownPid of 0 skips the process test, since windows that give no process also carry pid
        // 0.
        if (id.compare(own, Qt::CaseInsensitive) == 0 || (ownPid != 0 && app.pid == ownPid)) continue;
        // The key is lower-cased, so "Foo.App" after "foo.app" is dropped and the first window
        // wins.
        if (!seen.insert(id.toLower()).second) continue;
        offer.push_back(std::move(app));
    }
    auto title = [](const RunningApp& app) { return app.name.isEmpty() ? QString::fromStdString(app.id) : app.name; };
    // Stable, so equal titles keep their window order.
    std::stable_sort(offer.begin(), offer.end(), [&](const RunningApp& a, const RunningApp& b) {
        return title(a).compare(title(b), Qt::CaseInsensitive) < 0;
    });
    return offer;
}

std::vector<RunningApp> sessionWindows(padlark::platform::Workspace& workspace) {
    std::vector<RunningApp> apps;
    for (padlark::platform::RunningApplication& window : workspace.running_applications()) {
        RunningApp app;
        app.id = std::move(window.id);
        app.pid = window.pid;
        const AppInfo info = appInfo(app.id);
        // Without a desktop entry the name stays empty and the menu falls back to the id.
        if (!info.path.isEmpty()) app.name = info.name;
        apps.push_back(std::move(app));
    }
    return apps;
}

}  // namespace padlark::ui
