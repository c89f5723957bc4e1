// wl-capture: a plain Wayland window that prints, one line each, what input reaches it. Tests
// start it under a headless compositor and read its standard output.
//
//     wl-capture APP_ID
//
// Lines: "ready", "focus in|out", "keymap user|typing SIZE", "key down|up SYM mods=M" (M:
// ctrl, shift, alt joined by "+", or "-"), "text UTF8" (for each press that types text),
// "button CODE down|up", "motion X Y", "discrete AXIS STEPS", "axis AXIS VALUE".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "xdg-shell-client-protocol.h"

namespace {

// All client state is one global because every listener is registered with null user data. The xkb
// context is created during static initialisation.
struct App {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wm = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xsurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    int width = 0, height = 0;
    bool configured = false, announced = false;
    xkb_context* xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
} app;

// Fills a new shared-memory buffer with grey XRGB pixels. A size of 0 from the compositor means
// the client chooses, so 640x480 is used: stride 2560, 1228800 bytes. The pool and the fd are
// released right away, because a buffer keeps its memory after its pool is destroyed.
void attach_buffer(int w, int h) {
    if (w <= 0) w = 640;
    if (h <= 0) h = 480;
    const int stride = w * 4, size = stride * h;
    const int fd = memfd_create("wl-capture", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) std::exit(3);
    void* data = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    std::memset(data, 0x80, static_cast<std::size_t>(size));
    munmap(data, static_cast<std::size_t>(size));
    wl_shm_pool* pool = wl_shm_create_pool(app.shm, fd, size);
    // On each reconfigure the previous buffer is destroyed before it is replaced.
    if (app.buffer) wl_buffer_destroy(app.buffer);
    app.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(app.surface, app.buffer, 0, 0);
    wl_surface_damage(app.surface, 0, 0, w, h);
}

// Reads the effective modifiers that kb_mods keeps up to date. For example, Control and Shift held
// give "ctrl+shift", and nothing held or no keymap yet gives "-".
std::string mods() {
    if (!app.state) return "-";
    std::string m;
    const char* names[][2] = {{XKB_MOD_NAME_CTRL, "ctrl"}, {XKB_MOD_NAME_SHIFT, "shift"}, {XKB_MOD_NAME_ALT, "alt"}};
    for (auto& n : names)
        if (xkb_state_mod_name_is_active(app.state, n[0], XKB_STATE_MODS_EFFECTIVE) > 0) m += (m.empty() ? "" : "+") + std::string(n[1]);
    return m.empty() ? "-" : m;
}

// Keyboard.
void kb_keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t size) {
    // The mapping stays valid after the fd is closed. The marker text tells a typing keymap from
    // the user's. A failed compile leaves state null, so kb_key prints nothing until a good keymap
    // comes, and the keymap line ends in " broken".
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return;
    const char* text = static_cast<const char*>(map);
    const bool typing = std::strstr(text, "padlark-typing") != nullptr;
    if (app.state) xkb_state_unref(app.state);
    if (app.keymap) xkb_keymap_unref(app.keymap);
    app.keymap = xkb_keymap_new_from_string(app.xkb, text, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    app.state = app.keymap ? xkb_state_new(app.keymap) : nullptr;
    munmap(map, size);
    std::printf("keymap %s %u%s\n", typing ? "typing" : "user", size, app.keymap ? "" : " broken");
}
void kb_enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) { std::printf("focus in\n"); }
void kb_leave(void*, wl_keyboard*, uint32_t, wl_surface*) { std::printf("focus out\n"); }
void kb_key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    if (!app.state) return;
    // Wayland reports evdev key codes, and XKB numbers keys 8 higher.
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(app.state, key + 8);
    char name[64];
    xkb_keysym_get_name(sym, name, sizeof name);
    const bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    std::printf("key %s %s mods=%s\n", down ? "down" : "up", name, mods().c_str());
    if (down) {
        char text[16];
        xkb_state_key_get_utf8(app.state, key + 8, text, sizeof text);
        // Only printable text is reported: an empty result, a control character below 0x20 or DEL
        // prints no text line.
        if (static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) std::printf("text %s\n", text);
    }
}
void kb_mods(void*, wl_keyboard*, uint32_t, uint32_t d, uint32_t l, uint32_t k, uint32_t g) {
    // The depressed, latched and locked modifiers are applied as sent, and the group is applied as
    // the locked layout, with the depressed and latched layouts at zero.
    if (app.state) xkb_state_update_mask(app.state, d, l, k, 0, 0, g);
}
void kb_repeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboard = {kb_keymap, kb_enter, kb_leave, kb_key, kb_mods, kb_repeat};

// Pointer.
void p_enter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void p_leave(void*, wl_pointer*, uint32_t, wl_surface*) {}
// Coordinates are surface-local, and %.0f rounds them to whole points.
void p_motion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    std::printf("motion %.0f %.0f\n", wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void p_button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    std::printf("button %u %s\n", button, state == WL_POINTER_BUTTON_STATE_PRESSED ? "down" : "up");
}
void p_axis(void*, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
    std::printf("axis %u %.0f\n", axis, wl_fixed_to_double(value));
}
void p_frame(void*, wl_pointer*) {}
void p_source(void*, wl_pointer*, uint32_t) {}
void p_stop(void*, wl_pointer*, uint32_t, uint32_t) {}
// Reports the whole scroll steps, which the seat version bound in global allows the compositor to
// send.
void p_discrete(void*, wl_pointer*, uint32_t axis, int32_t steps) { std::printf("discrete %u %d\n", axis, steps); }
void p_value120(void*, wl_pointer*, uint32_t, int32_t) {}
// A listener table needs an entry for every event in protocol order, so events nobody reports get
// empty handlers.
const wl_pointer_listener kPointer = {p_enter, p_leave, p_motion,   p_button,  p_axis,
                                      p_frame, p_source, p_stop,    p_discrete, p_value120};

// The capability event can arrive more than once, and the static flags give each device exactly
// one listener.
void seat_caps(void*, wl_seat* seat, uint32_t caps) {
    static bool have_kb = false, have_ptr = false;
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !have_kb) {
        have_kb = true;
        wl_keyboard_add_listener(wl_seat_get_keyboard(seat), &kKeyboard, nullptr);
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !have_ptr) {
        have_ptr = true;
        wl_pointer_add_listener(wl_seat_get_pointer(seat), &kPointer, nullptr);
    }
}
void seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeat = {seat_caps, seat_name};

void wm_ping(void*, xdg_wm_base* wm, uint32_t serial) { xdg_wm_base_pong(wm, serial); }
const xdg_wm_base_listener kWm = {wm_ping};

// Each configure is acknowledged, and a buffer of the size from the preceding toplevel configure
// is attached and committed. Setting configured lets main print "ready" once.
void xs_configure(void*, xdg_surface* s, uint32_t serial) {
    xdg_surface_ack_configure(s, serial);
    attach_buffer(app.width, app.height);
    wl_surface_commit(app.surface);
    app.configured = true;
}
const xdg_surface_listener kXdgSurface = {xs_configure};

// The toplevel's size arrives before the xdg_surface configure that applies it; zero means the
// client chooses.
void tl_configure(void*, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
    app.width = w;
    app.height = h;
}
// A close request ends the process with status 0.
void tl_close(void*, xdg_toplevel*) { std::exit(0); }
void tl_bounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void tl_caps(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevel = {tl_configure, tl_close, tl_bounds, tl_caps};

// Each global is bound at a fixed version. Only the first seat is bound, at no more than version
// 5, the version that still sends scroll steps as discrete events.
void global(void*, wl_registry* r, uint32_t name, const char* iface, uint32_t version) {
    if (!std::strcmp(iface, wl_compositor_interface.name))
        app.compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
    else if (!std::strcmp(iface, wl_shm_interface.name))
        app.shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
    else if (!std::strcmp(iface, wl_seat_interface.name) && !app.seat) {
        app.seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, version < 5 ? version : 5));
        wl_seat_add_listener(app.seat, &kSeat, nullptr);
    } else if (!std::strcmp(iface, xdg_wm_base_interface.name)) {
        app.wm = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(app.wm, &kWm, nullptr);
    }
}
void global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {global, global_remove};

}  // namespace

int main(int argc, char** argv) {
    // Line buffering makes each line reach the output file as soon as it is printed, because the
    // test reads that file while this process runs.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: wl-capture APP_ID\n");
        return 2;
    }
    app.display = wl_display_connect(nullptr);
    if (!app.display) {
        std::fprintf(stderr, "wl-capture: no Wayland display\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(app.display), &kRegistry, nullptr);
    // One roundtrip is enough to receive the list of globals, which are checked just below.
    wl_display_roundtrip(app.display);
    if (!app.compositor || !app.shm || !app.wm) {
        std::fprintf(stderr, "wl-capture: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    app.surface = wl_compositor_create_surface(app.compositor);
    app.xsurface = xdg_wm_base_get_xdg_surface(app.wm, app.surface);
    xdg_surface_add_listener(app.xsurface, &kXdgSurface, nullptr);
    app.toplevel = xdg_surface_get_toplevel(app.xsurface);
    xdg_toplevel_add_listener(app.toplevel, &kToplevel, nullptr);
    xdg_toplevel_set_app_id(app.toplevel, argv[1]);
    xdg_toplevel_set_title(app.toplevel, argv[1]);
    // The first commit carries no buffer; it asks for the first configure, and the buffer is
    // attached only in response.
    wl_surface_commit(app.surface);
    // Dispatching goes on until the connection fails or tl_close exits. "ready" is printed once,
    // after the first configure has been handled.
    while (wl_display_dispatch(app.display) != -1) {
        if (app.configured && !app.announced) {
            app.announced = true;
            std::printf("ready\n");
        }
    }
    return 0;
}
