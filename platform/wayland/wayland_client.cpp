#include "platform/wayland/wayland_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace padlark::platform::wayland {

namespace {
std::uint32_t at_most(std::uint32_t offered, std::uint32_t known) { return offered < known ? offered : known; }
}  // namespace

struct WaylandClientListeners {
    using C = WaylandClient;
    using O = WaylandClient::Output;

    static void seat_caps(void* self, wl_seat*, std::uint32_t caps) {
        static_cast<C*>(self)->set_keyboard((caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0);
    }
    static void seat_name(void*, wl_seat*, const char*) {}

    static void kb_keymap(void* self, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) static_cast<C*>(self)->take_keymap(fd, size);
        close(fd);
    }
    static void kb_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void kb_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    static void kb_key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
    static void kb_mods(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t) {}
    static void kb_repeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

    static void out_geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                             std::int32_t, const char*, const char*, std::int32_t) {
        auto* o = static_cast<O*>(data);
        o->x = x;
        o->y = y;
    }
    static void out_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h, std::int32_t) {
        auto* o = static_cast<O*>(data);
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            o->mode_w = w;
            o->mode_h = h;
        }
    }
    static void out_done(void* data, wl_output*) { static_cast<O*>(data)->owner->rebuild_layout(); }
    static void out_scale(void* data, wl_output*, std::int32_t scale) {
        static_cast<O*>(data)->scale = scale > 0 ? scale : 1;
    }
    static void out_text(void*, wl_output*, const char*) {}

    static void xdg_position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        auto* o = static_cast<O*>(data);
        o->lx = x;
        o->ly = y;
        o->have_logical = true;
    }
    static void xdg_size(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
        auto* o = static_cast<O*>(data);
        o->lw = w;
        o->lh = h;
        o->have_logical = true;
    }
    static void xdg_done(void* data, zxdg_output_v1*) { static_cast<O*>(data)->owner->rebuild_layout(); }
    static void xdg_text(void*, zxdg_output_v1*, const char*) {}

    static const wl_registry_listener registry;
    static const wl_seat_listener seat;
    static const wl_keyboard_listener keyboard;
    static const wl_output_listener output;
    static const zxdg_output_v1_listener xdg_output;
};

const wl_registry_listener WaylandClientListeners::registry = {WaylandClient::on_global,
                                                               WaylandClient::on_global_remove};
const wl_seat_listener WaylandClientListeners::seat = {seat_caps, seat_name};
const wl_keyboard_listener WaylandClientListeners::keyboard = {kb_keymap, kb_enter,  kb_leave,
                                                               kb_key,    kb_mods,   kb_repeat};
const wl_output_listener WaylandClientListeners::output = {out_geometry, out_mode, out_done, out_scale,
                                                           out_text,     out_text};
const zxdg_output_v1_listener WaylandClientListeners::xdg_output = {xdg_position, xdg_size, xdg_done, xdg_text,
                                                                    xdg_text};

WaylandClient::WaylandClient(const char* display_name) {
    display_ = wl_display_connect(display_name);
    if (!display_) return;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &WaylandClientListeners::registry, this);
    // The globals, then what binding them sent (outputs, seat capabilities), then the keymap.
    for (int i = 0; i < 3; ++i) roundtrip();
}

WaylandClient::~WaylandClient() {
    if (queue_ && watch_) queue_->cancel(watch_);
    if (!display_) return;
    for (Output* o : outputs_) {
        if (o->xdg) zxdg_output_v1_destroy(o->xdg);
        if (o->output) wl_output_destroy(o->output);
        delete o;
    }
    if (keyboard_) wl_keyboard_destroy(keyboard_);
    if (toplevel_manager_) zwlr_foreign_toplevel_manager_v1_destroy(toplevel_manager_);
    if (keyboard_manager_) zwp_virtual_keyboard_manager_v1_destroy(keyboard_manager_);
    if (pointer_manager_) zwlr_virtual_pointer_manager_v1_destroy(pointer_manager_);
    if (xdg_output_manager_) zxdg_output_manager_v1_destroy(xdg_output_manager_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandClient::on_global(void* self, wl_registry* registry, std::uint32_t name, const char* interface,
                              std::uint32_t version) {
    auto* c = static_cast<WaylandClient*>(self);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !c->seat_) {
        // The first seat: the one a desktop session has.
        c->seat_version_ = at_most(version, 5);
        c->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, c->seat_version_));
        wl_seat_add_listener(c->seat_, &WaylandClientListeners::seat, c);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        c->add_output(name, version);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        c->xdg_output_manager_ = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, at_most(version, 3)));
        for (Output* o : c->outputs_) c->watch_xdg(*o);
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        c->pointer_manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, at_most(version, 2)));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        c->keyboard_manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
        c->toplevel_name_ = name;
        c->toplevel_version_ = at_most(version, 3);
    }
}

void WaylandClient::on_global_remove(void* self, wl_registry*, std::uint32_t name) {
    auto* c = static_cast<WaylandClient*>(self);
    for (std::size_t i = 0; i < c->outputs_.size(); ++i) {
        Output* o = c->outputs_[i];
        if (o->name != name) continue;
        if (o->xdg) zxdg_output_v1_destroy(o->xdg);
        wl_output_destroy(o->output);
        delete o;
        c->outputs_.erase(c->outputs_.begin() + static_cast<std::ptrdiff_t>(i));
        c->rebuild_layout();
        return;
    }
}

zwlr_foreign_toplevel_manager_v1* WaylandClient::bind_toplevel_manager() {
    if (!toplevel_manager_ && toplevel_name_ && ok())
        toplevel_manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry_, toplevel_name_, &zwlr_foreign_toplevel_manager_v1_interface, toplevel_version_));
    return toplevel_manager_;
}

void WaylandClient::add_output(std::uint32_t name, std::uint32_t version) {
    auto* o = new Output;
    o->owner = this;
    o->name = name;
    o->output = static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, at_most(version, 4)));
    wl_output_add_listener(o->output, &WaylandClientListeners::output, o);
    outputs_.push_back(o);
    if (xdg_output_manager_) watch_xdg(*o);
}

void WaylandClient::watch_xdg(Output& o) {
    if (o.xdg || !xdg_output_manager_) return;
    o.xdg = zxdg_output_manager_v1_get_xdg_output(xdg_output_manager_, o.output);
    zxdg_output_v1_add_listener(o.xdg, &WaylandClientListeners::xdg_output, &o);
}

void WaylandClient::rebuild_layout() {
    layout_.clear();
    for (const Output* o : outputs_) {
        // The logical box is what the compositor lays out; without it the pixel size over the
        // scale is the best guess.
        if (o->have_logical && o->lw > 0 && o->lh > 0)
            layout_.add(Rect{double(o->lx), double(o->ly), double(o->lw), double(o->lh)});
        else if (o->mode_w > 0 && o->mode_h > 0)
            layout_.add(Rect{double(o->x), double(o->y), double(o->mode_w / o->scale), double(o->mode_h / o->scale)});
    }
}

void WaylandClient::set_keyboard(bool present) {
    if (present && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &WaylandClientListeners::keyboard, this);
    } else if (!present && keyboard_) {
        wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
}

void WaylandClient::take_keymap(int fd, std::uint32_t size) {
    if (size == 0 || size > (16u << 20)) return;
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return;
    std::string text(static_cast<const char*>(map), strnlen(static_cast<const char*>(map), size));
    munmap(map, size);
    // While this process types, the seat shows the keymaps it made up; those are not the user's.
    if (text.find(kTypingKeymapMark) != std::string::npos || text == seat_keymap_) return;
    seat_keymap_ = std::move(text);
    ++keymap_generation_;
}

bool WaylandClient::roundtrip() {
    if (!ok()) return false;
    if (wl_display_roundtrip(display_) < 0) {
        std::fprintf(stderr, "padlark: lost the Wayland compositor (%s)\n", std::strerror(errno));
        broken_ = true;
        return false;
    }
    return true;
}

void WaylandClient::flush() {
    if (ok()) wl_display_flush(display_);
}

void WaylandClient::watch(MainQueue& queue) {
    if (!ok() || watch_) return;
    queue_ = &queue;
    watch_ = queue.watch_fd(wl_display_get_fd(display_), Task{on_readable, this, 0});
}

void WaylandClient::on_readable(void* self, std::uint64_t) {
    auto* c = static_cast<WaylandClient*>(self);
    if (!c->ok()) return;
    // Reads what has arrived without waiting, then dispatches it.
    while (wl_display_prepare_read(c->display_) != 0) wl_display_dispatch_pending(c->display_);
    if (wl_display_read_events(c->display_) < 0 || wl_display_dispatch_pending(c->display_) < 0) {
        std::fprintf(stderr, "padlark: lost the Wayland compositor (%s)\n", std::strerror(errno));
        c->broken_ = true;
        if (c->queue_ && c->watch_) c->queue_->cancel(c->watch_);
        c->watch_ = 0;
    }
}

}  // namespace padlark::platform::wayland
