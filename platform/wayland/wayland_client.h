// One connection to a Wayland compositor for the desktop backends: the globals they use (seat,
// outputs and their logical layout, the virtual pointer, virtual keyboard and foreign toplevel
// managers) and the seat's keymap, read once the connection is up.
//
// Everything runs on the main thread. Events are read whenever the connection's fd turns
// readable (watch()) and whenever a caller needs the compositor's latest word (roundtrip()).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/pointer_estimate.h"
#include "platform/platform.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_keyboard;
struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace padlark::platform::wayland {

class WaylandClient {
public:
    // Connects to the named display (nullptr: $WAYLAND_DISPLAY) and waits for the globals, the
    // outputs and the seat's keymap. Check ok() afterwards.
    explicit WaylandClient(const char* display_name = nullptr);
    ~WaylandClient();
    WaylandClient(const WaylandClient&) = delete;
    WaylandClient& operator=(const WaylandClient&) = delete;

    bool ok() const { return display_ != nullptr && !broken_; }
    wl_display* display() const { return display_; }
    wl_seat* seat() const { return seat_; }
    zwlr_virtual_pointer_manager_v1* pointer_manager() const { return pointer_manager_; }
    zwp_virtual_keyboard_manager_v1* keyboard_manager() const { return keyboard_manager_; }
    // Whether the compositor lists toplevels; the list is bound on demand, so that its first
    // events reach the listener the caller adds right away.
    bool offers_toplevels() const { return toplevel_name_ != 0; }
    zwlr_foreign_toplevel_manager_v1* bind_toplevel_manager();
    // Whether the compositor offers what posting input needs.
    bool offers_virtual_input() const { return seat_ && pointer_manager_ && keyboard_manager_; }

    const linux_os::OutputLayout& layout() const { return layout_; }
    // The text of the seat's keymap (empty while the seat has no keyboard), and a number that
    // changes whenever the user's keymap does.
    const std::string& seat_keymap() const { return seat_keymap_; }
    unsigned keymap_generation() const { return keymap_generation_; }

    // Reads events as they arrive, on the main queue.
    void watch(MainQueue& queue);
    // Sends what is queued and reads the compositor's answers to everything sent so far.
    bool roundtrip();
    // Sends what is queued.
    void flush();
    // A text marking keymaps this process made up for typing; such keymaps are never taken for
    // the user's.
    static constexpr const char* kTypingKeymapMark = "padlark-typing";

private:
    struct Output {
        WaylandClient* owner = nullptr;
        std::uint32_t name = 0;
        wl_output* output = nullptr;
        zxdg_output_v1* xdg = nullptr;
        std::int32_t x = 0, y = 0;                // wl_output geometry
        std::int32_t mode_w = 0, mode_h = 0;      // current mode, in pixels
        std::int32_t scale = 1;
        std::int32_t lx = 0, ly = 0, lw = 0, lh = 0;  // xdg-output logical box
        bool have_logical = false;
    };
    static void on_global(void* self, wl_registry* registry, std::uint32_t name, const char* interface,
                          std::uint32_t version);
    static void on_global_remove(void* self, wl_registry* registry, std::uint32_t name);
    static void on_readable(void* self, std::uint64_t);
    void add_output(std::uint32_t name, std::uint32_t version);
    void watch_xdg(Output& o);
    void rebuild_layout();
    void take_keymap(int fd, std::uint32_t size);
    void set_keyboard(bool present);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t seat_version_ = 0;
    wl_keyboard* keyboard_ = nullptr;
    zxdg_output_manager_v1* xdg_output_manager_ = nullptr;
    zwlr_virtual_pointer_manager_v1* pointer_manager_ = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboard_manager_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* toplevel_manager_ = nullptr;
    std::uint32_t toplevel_name_ = 0, toplevel_version_ = 0;
    std::vector<Output*> outputs_;
    linux_os::OutputLayout layout_;
    std::string seat_keymap_;
    unsigned keymap_generation_ = 0;
    MainQueue* queue_ = nullptr;
    TimerId watch_ = 0;
    bool broken_ = false;

public:
    // For the protocol listeners only.
    friend struct WaylandClientListeners;
};

}  // namespace padlark::platform::wayland
