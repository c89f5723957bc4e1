/*
 * Keeps a list of the compositor's toplevels through the foreign-toplevel protocol. The manager
 * listener hands each new handle to add, which allocates a Toplevel and attaches the handle
 * listener. Handle events fill pending fields, done commits them, and closed removes and frees the
 * entry. The queries make a roundtrip first so the list is current, then scan it in order.
 */
#include "platform/wayland/wlr_workspace.h"

#include <cstring>

#include <wayland-client.h>

#include "platform/linux/shell_command.h"
#include "platform/linux/x11_workspace.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace padlark::platform::wayland {

namespace {

using T = WlrWorkspace::Toplevel;

// Titles, outputs and parents are not used, but the listener table needs a function in every slot.
void on_title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
    static_cast<T*>(data)->pending_app_id = app_id ? app_id : "";
}
void on_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
// The states come as an array of 32-bit values; the toplevel counts as activated if any of them is
// ACTIVATED.
void on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    bool activated = false;
    const auto* begin = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
        activated = activated || begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    static_cast<T*>(data)->pending_activated = activated;
}
// Pending values take effect together at done, so a query never pairs an app id from one update
// with the activation of another.
void on_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* t = static_cast<T*>(data);
    t->app_id = t->pending_app_id;
    t->activated = t->pending_activated;
}
void on_closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* t = static_cast<T*>(data);
    // remove frees t, so nothing may touch it after this call.
    t->owner->remove(t);
}
void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

const zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {on_title, on_app_id, on_output, on_output,
                                                                    on_state, on_done,   on_closed, on_parent};

void on_toplevel(void* self, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    static_cast<WlrWorkspace*>(self)->add(handle);
}
void on_finished(void*, zwlr_foreign_toplevel_manager_v1*) {}

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {on_toplevel, on_finished};

}  // namespace

bool desktop_id_from_app_id(const char* app_id, char* out, std::size_t cap) {
    return linux_os::desktop_id_from_path(app_id, out, cap);
}

// Without the manager, available() is false and the queries return nothing.
WlrWorkspace::WlrWorkspace(WaylandClient& client) : client_(client) {
    manager_ = client_.bind_toplevel_manager();
    if (!manager_) return;
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
    // The first roundtrip delivers a handle for each toplevel and attaches its listener. The
    // second delivers the state those listeners were attached too late to see.
    client_.roundtrip();  // the toplevels that exist now
    client_.roundtrip();  // and their first state
}

WlrWorkspace::~WlrWorkspace() {
    for (Toplevel* t : toplevels_) {
        // Handles are destroyed only while the connection works, but each Toplevel is freed either
        // way.
        if (client_.ok()) zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
        delete t;
    }
}

void WlrWorkspace::add(zwlr_foreign_toplevel_handle_v1* handle) {
    auto* t = new Toplevel;
    t->owner = this;
    t->handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, t);
    toplevels_.push_back(t);
}

// A pointer not in the list is ignored. On a match, the handle is destroyed and the entry freed
// before it is erased.
void WlrWorkspace::remove(Toplevel* toplevel) {
    for (std::size_t i = 0; i < toplevels_.size(); ++i) {
        if (toplevels_[i] != toplevel) continue;
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
        delete toplevel;
        toplevels_.erase(toplevels_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// The first activated toplevel in list order with a non-empty app id answers. If its id does not
// convert, the result is false, without looking further.
bool WlrWorkspace::frontmost_app(char* out, std::size_t cap) {
    if (!out || cap == 0 || !available()) return false;
    client_.roundtrip();
    for (const Toplevel* t : toplevels_)
        if (t->activated && !t->app_id.empty()) return desktop_id_from_app_id(t->app_id.c_str(), out, cap);
    return false;
}

// Toplevels are not merged, so two windows with one app id give two entries. Ids that do not
// convert are skipped.
std::vector<RunningApplication> WlrWorkspace::running_applications() {
    std::vector<RunningApplication> apps;
    if (!available()) return apps;
    client_.roundtrip();
    char id[256];
    for (const Toplevel* t : toplevels_) {
        if (t->app_id.empty() || !desktop_id_from_app_id(t->app_id.c_str(), id, sizeof id)) continue;
        apps.push_back({id, 0});  // the protocol does not tell a toplevel's process
    }
    return apps;
}

void WlrWorkspace::run_shell(const char* command_line) { linux_os::run_shell_command(command_line); }

}  // namespace padlark::platform::wayland
