// The desktop on a wlroots compositor: input through the virtual pointer and virtual keyboard
// protocols, the displays from the output layout, and a pointer position this process keeps
// itself (Wayland never tells a client where the pointer is).
//
// The first pointer event moves the real pointer to the estimate with an absolute motion, so
// both agree; after that every move, warps included, is a relative motion from the estimate,
// so the user's own mouse movements are kept rather than undone by a jump.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/linux/evdev_keyboard.h"
#include "platform/linux/pointer_estimate.h"
#include "platform/platform.h"
#include "platform/wayland/wayland_client.h"

struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace padlark::platform::wayland {

class WlrDesktop final : public Desktop, private linux_os::EvdevKeySink {
public:
    explicit WlrDesktop(WaylandClient& client);
    ~WlrDesktop() override;

    Point pointer() override;
    void warp(Point to) override;
    bool display_containing(Point p, Rect* out) override;
    Rect main_display() override;
    void hide_cursor() override {}  // a Wayland client cannot hide the pointer of others
    void show_cursor() override {}
    void post_key(int virtual_key, bool down, std::uint64_t flags) override;
    void post_mouse_button(MouseButton button, bool down, Point at, int clicks, std::uint64_t flags) override;
    void post_mouse_move(Point to, bool dragging, int dx, int dy) override;
    void post_scroll(int pixels) override;
    void post_media(int type, bool down) override;
    void type_text(const char* utf8) override;
    bool can_post_events() override;

    static constexpr int kPixelsPerStep = 40;
    static constexpr int kMaxStepsPerCall = 200;

    // The keymap text the virtual keyboard uses for keys (the user's).
    const std::string& base_keymap() const { return base_keymap_; }
    const linux_os::PointerEstimate& estimate() const { return estimate_; }

private:
    void evdev_key(int code, bool down) override;
    int code_for_symbol(unsigned long keysym, int evdev_code) override;
    std::uint32_t time_ms() const;
    void ensure_keymap();
    bool upload_keymap(const std::string& text);
    void send_modifiers(bool always);
    void move_relative(Point to);
    void sync_pointer();

    WaylandClient& client_;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* compiled_ = nullptr;  // base_keymap_ compiled, for keys that go by symbol
    xkb_state* state_ = nullptr;      // the modifiers our keys make, which the client must tell
    std::uint32_t sent_mods_[4] = {};
    linux_os::EvdevKeyboard keys_;
    linux_os::PointerEstimate estimate_;
    std::string base_keymap_;
    unsigned base_generation_ = ~0u;
    bool pointer_synced_ = false;
    int scroll_rem_ = 0;
    int media_down_[32] = {};
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

}  // namespace padlark::platform::wayland
