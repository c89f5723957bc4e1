// The workspace on a wlroots compositor: the frontmost application is the activated toplevel
// of the foreign-toplevel list, its app id reduced to a desktop-entry id as on X11.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/wayland/wayland_client.h"

struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace padlark::platform::wayland {

class WlrWorkspace final : public Workspace {
public:
    explicit WlrWorkspace(WaylandClient& client);
    ~WlrWorkspace() override;

    // Asks the compositor for its latest word first, so the answer follows focus at once.
    bool frontmost_app(char* out, std::size_t cap) override;
    // Every toplevel the compositor lists, XWayland's included.
    std::vector<RunningApplication> running_applications() override;
    void run_shell(const char* command_line) override;

    // Whether the compositor lists toplevels (without it no application is ever frontmost).
    bool available() const { return manager_ != nullptr; }

    struct Toplevel {
        WlrWorkspace* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        std::string app_id, pending_app_id;
        bool activated = false, pending_activated = false;
    };

    // For the protocol listeners only.
    void add(zwlr_foreign_toplevel_handle_v1* handle);
    void remove(Toplevel* toplevel);

private:
    WaylandClient& client_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::vector<Toplevel*> toplevels_;
};

// The desktop-entry id an app id names: compositors pass what the client set, which may be a
// desktop file name or path ("org.gnome.Nautilus.desktop"); rules match the bare entry id.
bool desktop_id_from_app_id(const char* app_id, char* out, std::size_t cap);

}  // namespace padlark::platform::wayland
