// The applications running in the session, as "Add App" offers them: one item per application
// id that has a normal application window, named by its desktop entry, never Padlark itself,
// never a window without an id, and never a dock, panel, desktop, splash or other helper window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

namespace padlark::platform {
class Workspace;
}

namespace padlark::ui {

struct RunningApp {
    std::string id;        // the application id (desktop entry id), may be empty
    QString name;          // the display name, empty when none is known
    std::int64_t pid = 0;  // the process, 0 when the window does not say
};

// The offer built from what the session reports: windows without an id and this application
// (by id, letter case aside, or by process) dropped; one item per id, the first window's; sorted
// by the title the menu shows (the name, or the id when there is none), letter case aside, with
// a stable sort.
std::vector<RunningApp> offeredApps(std::vector<RunningApp> windows, std::int64_t ownPid);

// The workspace's application windows, each named by its desktop entry.
std::vector<RunningApp> sessionWindows(padlark::platform::Workspace& workspace);

}  // namespace padlark::ui
