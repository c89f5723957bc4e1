/*
 * Drives a wlroots compositor's virtual pointer and virtual keyboard for the Desktop interface,
 * and answers display questions from the client's output layout. On the keyboard side,
 * ensure_keymap uploads the seat's keymap, or XKB's default one, whenever the client's keymap
 * generation changes. It also compiles that keymap into an xkb state, which tracks the modifiers
 * our own keys make. keys_ turns virtual keys into calls back to evdev_key and code_for_symbol.
 * type_text swaps in a typing keymap for each chunk of text and then restores the base one. On the
 * pointer side, estimate_ holds the position, set once with an absolute motion and moved by
 * relative motions afterwards.
 */
#include "platform/wayland/wlr_desktop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/key_table.h"
#include "platform/wayland/typing_keymap.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace padlark::platform::wayland {

namespace {

// The keymap a seat without a keyboard gets: the one XKB's defaults (and XKB_DEFAULT_*) name.
std::string default_keymap(xkb_context* context) {
    // An empty string means no keymap: upload_keymap refuses empty text, so with no seat keymap
    // and no default one, no keys are posted.
    if (!context) return {};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return {};
    // The text form is what upload_keymap later sends as XKB_V1. xkbcommon returns it malloc'd, so
    // std::free releases it.
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string result = text ? text : "";
    std::free(text);
    xkb_keymap_unref(keymap);
    return result;
}

// Maps the button to the evdev code the virtual pointer protocol takes; Left and any value outside
// the switch become BTN_LEFT.
std::uint32_t wl_button(MouseButton button) {
    switch (button) {
        case MouseButton::Right: return BTN_RIGHT;
        case MouseButton::Middle: return BTN_MIDDLE;
        case MouseButton::Left: break;
    }
    return BTN_LEFT;
}

}  // namespace

// The xkb context is made before the early return, so the destructor can always unref it.
// base_generation_ starts at ~0u, so the ensure_keymap call below uploads a keymap unless the
// client reports that same generation.
WlrDesktop::WlrDesktop(WaylandClient& client)
    : client_(client), keys_(*this), estimate_(client.layout()) {
    xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Without a working client or both input managers, pointer_ and keyboard_ stay null: every
    // post method then returns early and can_post_events is false.
    if (!client_.ok() || !client_.offers_virtual_input()) return;
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(client_.pointer_manager(), client_.seat());
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(client_.keyboard_manager(), client_.seat());
    ensure_keymap();
    // A compositor that refuses this client says so with a protocol error, seen here.
    client_.roundtrip();
}

// Held keys are released before the keyboard object is destroyed, so the compositor is not left
// with keys down. The flush sends these last requests out while the connection is still usable.
WlrDesktop::~WlrDesktop() {
    if (client_.ok()) {
        if (keyboard_) keys_.release_all();
        if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
        if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
        client_.flush();
    }
    if (state_) xkb_state_unref(state_);
    if (compiled_) xkb_keymap_unref(compiled_);
    if (xkb_) xkb_context_unref(xkb_);
}

std::uint32_t WlrDesktop::time_ms() const {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_).count());
}

bool WlrDesktop::upload_keymap(const std::string& text) {
    if (!keyboard_ || text.empty()) return false;
    // The keymap travels as a file descriptor with a size; the memfd holds the text, and this
    // process closes its descriptor once the request is queued.
    const int fd = memfd_create("padlark-keymap", MFD_CLOEXEC);
    if (fd < 0) return false;
    const std::size_t size = text.size() + 1;  // with its NUL, as compositors expect
    // A short or failed write gives false and sends no keymap request. For a 1000-character
    // keymap, 1001 bytes must be written.
    bool ok = write(fd, text.c_str(), size) == static_cast<ssize_t>(size);
    if (ok) zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<std::uint32_t>(size));
    close(fd);
    return ok;
}

// Runs before each key post, so it returns at once unless the seat's keymap generation changed.
// The generation is recorded before uploading, so a failed upload is not retried until the next
// change.
void WlrDesktop::ensure_keymap() {
    if (!keyboard_ || base_generation_ == client_.keymap_generation()) return;
    base_generation_ = client_.keymap_generation();
    base_keymap_ = client_.seat_keymap().empty() ? default_keymap(xkb_) : client_.seat_keymap();
    // Keys held under the old keymap would mean other symbols under the new one, so they are
    // released first; the xkb state is rebuilt with no modifiers set.
    keys_.release_all();
    if (state_) xkb_state_unref(state_);
    if (compiled_) xkb_keymap_unref(compiled_);
    state_ = nullptr;
    // compiled_ stays null when there is no context or the text fails to compile. The keymap is
    // still uploaded, but code_for_symbol falls back and modifiers are not tracked.
    compiled_ = xkb_ ? xkb_keymap_new_from_string(xkb_, base_keymap_.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS)
                     : nullptr;
    if (compiled_) state_ = xkb_state_new(compiled_);
    if (!upload_keymap(base_keymap_)) {
        std::fprintf(stderr, "padlark: no keymap for the virtual keyboard; keys are not posted\n");
        return;
    }
    // After a new keymap, the modifiers go out even when they equal the last ones sent.
    send_modifiers(true);
}

void WlrDesktop::send_modifiers(bool always) {
    if (!keyboard_) return;
    // The order is depressed, latched, locked, then effective layout, as the modifiers request
    // takes them. Without an xkb state, all four are sent as zero.
    std::uint32_t mods[4] = {};
    if (state_) {
        mods[0] = xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED);
        mods[1] = xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED);
        mods[2] = xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED);
        mods[3] = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
    }
    // When always is false, an unchanged set sends nothing, so plain letter keys add no modifiers
    // request.
    if (!always && std::memcmp(mods, sent_mods_, sizeof mods) == 0) return;
    std::memcpy(sent_mods_, mods, sizeof mods);
    zwp_virtual_keyboard_v1_modifiers(keyboard_, mods[0], mods[1], mods[2], mods[3]);
}

void WlrDesktop::evdev_key(int code, bool down) {
    zwp_virtual_keyboard_v1_key(keyboard_, time_ms(), static_cast<std::uint32_t>(code),
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // The compositor takes the modifier state from the client, not from the keys.
    if (state_) {
        // xkb keycodes are evdev codes plus 8: KEY_A (30) is xkb keycode 38.
        xkb_state_update_key(state_, static_cast<xkb_keycode_t>(code + 8), down ? XKB_KEY_DOWN : XKB_KEY_UP);
        send_modifiers(false);
    }
}

// Looks at level 0 of layout 0 for each keycode in order. The first key whose level gives exactly
// this one keysym wins, returned as an evdev code (kc - 8). Without a compiled keymap or a match,
// the position's own evdev_code is used.
int WlrDesktop::code_for_symbol(unsigned long keysym, int evdev_code) {
    if (!compiled_) return evdev_code;
    // A key whose first level gives the symbol; the position's own key otherwise.
    const xkb_keycode_t lo = xkb_keymap_min_keycode(compiled_), hi = xkb_keymap_max_keycode(compiled_);
    for (xkb_keycode_t kc = lo; kc <= hi && kc >= 8; ++kc) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(compiled_, kc, 0, 0, &syms) == 1 && syms[0] == keysym)
            return static_cast<int>(kc - 8);
    }
    return evdev_code;
}

Point WlrDesktop::pointer() {
    // The estimate is settled before reading, so the answer includes motion still pending in it.
    estimate_.settle();
    return estimate_.position();
}

void WlrDesktop::sync_pointer() {
    // Runs once: pointer_synced_ is set only after a successful absolute motion, so a missing
    // pointer or an empty layout leaves it to be tried again.
    if (pointer_synced_ || !pointer_) return;
    const Rect b = client_.layout().bounds();
    if (b.w <= 0 || b.h <= 0) return;
    estimate_.settle();
    const Point p = estimate_.position();
    // Absolute coordinates are relative to the layout's origin within its extent: with bounds
    // x=-1920 and width 3840, a point at x=100 is sent as 2020 of 3840.
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, time_ms(), static_cast<std::uint32_t>(std::lround(p.x - b.x)),
                                            static_cast<std::uint32_t>(std::lround(p.y - b.y)),
                                            static_cast<std::uint32_t>(b.w), static_cast<std::uint32_t>(b.h));
    zwlr_virtual_pointer_v1_frame(pointer_);
    pointer_synced_ = true;
}

void WlrDesktop::move_relative(Point to) {
    // Without a virtual pointer, only the estimate moves, so pointer() still reports the target.
    if (!pointer_) {
        estimate_.move_to(to);
        return;
    }
    sync_pointer();
    // A zero delta sends nothing. Otherwise the estimate is moved by the same delta that is sent,
    // so both stay in step.
    const Point d = estimate_.motion_to(to);
    if (d.x == 0 && d.y == 0) return;
    estimate_.move_by(d.x, d.y);
    zwlr_virtual_pointer_v1_motion(pointer_, time_ms(), wl_fixed_from_double(d.x), wl_fixed_from_double(d.y));
    zwlr_virtual_pointer_v1_frame(pointer_);
}

void WlrDesktop::warp(Point to) {
    // A warp is a relative motion as well, flushed at once so it takes effect before the caller
    // goes on.
    move_relative(to);
    client_.flush();
}

bool WlrDesktop::display_containing(Point p, Rect* out) { return client_.layout().containing(p, out); }

Rect WlrDesktop::main_display() { return client_.layout().main(); }

void WlrDesktop::post_key(int virtual_key, bool down, std::uint64_t flags) {
    if (!keyboard_) return;
    ensure_keymap();
    // keys_ does the translation and calls evdev_key; an unknown key is logged on press only, so
    // each failed keystroke is reported once.
    if (!keys_.post_key(virtual_key, down, flags) && down)
        std::fprintf(stderr, "padlark: no key at virtual key code %d on this keyboard\n", virtual_key);
    client_.flush();
}

void WlrDesktop::post_mouse_button(MouseButton button, bool down, Point at, int, std::uint64_t flags) {
    // Clients count clicks by time and place themselves, as for a real mouse.
    if (!pointer_) return;
    // The pointer is first brought to the click point, since the button event carries no position.
    move_relative(at);
    if (keyboard_) {
        ensure_keymap();
        // Modifiers in flags are pressed before the button goes down and released only after it
        // comes up, so the compositor sees the whole click with them held.
        if (down) keys_.hold_for_button(static_cast<int>(button), true, flags);
    }
    zwlr_virtual_pointer_v1_button(pointer_, time_ms(), wl_button(button),
                                   down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    if (keyboard_ && !down) keys_.hold_for_button(static_cast<int>(button), false, flags);
    client_.flush();
}

// The dragging flag and dx/dy are ignored; motion always goes from the estimate to the target.
void WlrDesktop::post_mouse_move(Point to, bool, int, int) {
    // A held button turns the motion into a drag by itself.
    move_relative(to);
    client_.flush();
}

void WlrDesktop::post_scroll(int pixels) {
    if (!pointer_) return;
    // Whole wheel steps, as a wheel sends them; the remainder keeps slow scrolling moving.
    const long total = static_cast<long>(scroll_rem_) + pixels;
    // Division truncates toward zero, and the remainder keeps the sign. From rem 0, 100 pixels
    // give 2 steps with 20 left over, and a following 25 gives 45: 1 step, 5 left. -50 gives -1
    // step, -10 left.
    long steps = total / kPixelsPerStep;
    scroll_rem_ = static_cast<int>(total - steps * kPixelsPerStep);
    if (steps == 0) return;
    // The remainder is taken before clamping, so steps past ±200 in one call are dropped rather
    // than carried over.
    if (steps > kMaxStepsPerCall) steps = kMaxStepsPerCall;
    if (steps < -kMaxStepsPerCall) steps = -kMaxStepsPerCall;
    sync_pointer();
    // Positive pixels scroll up; a Wayland axis grows downward. A wheel step is 15 units.
    const int discrete = static_cast<int>(-steps);
    zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_WHEEL);
    zwlr_virtual_pointer_v1_axis_discrete(pointer_, time_ms(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                          wl_fixed_from_int(discrete * 15), discrete);
    zwlr_virtual_pointer_v1_frame(pointer_);
    client_.flush();
}

void WlrDesktop::post_media(int type, bool down) {
    // type indexes media_down_, so only 0–31 are accepted.
    if (!keyboard_ || type < 0 || type >= 32) return;
    ensure_keymap();
    // The key chosen at press is remembered and reused at release, so the same key comes up even
    // if the keymap changed meanwhile. A release with no press finds 0 and sends nothing.
    const int code = down ? code_for_symbol(linux_os::media_keysym(type), linux_os::EvdevKeyboard::media_code(type)) : media_down_[type];
    if (down) media_down_[type] = code;
    if (code <= 0) return;
    evdev_key(code, down);
    client_.flush();
}

void WlrDesktop::type_text(const char* utf8) {
    if (!keyboard_ || !utf8) return;
    ensure_keymap();
    const std::size_t length = std::strlen(utf8);
    std::uint32_t syms[kTypingKeys];
    std::uint8_t keys[256];
    std::size_t pos = 0;
    bool typed = false;
    // Keys the user's keymap holds down would change what the typing keymap's keys mean.
    keys_.release_all();
    // next_typing_chunk consumes some of the text and yields up to kTypingKeys symbols for a
    // keymap, plus the keys to press in it. Consuming nothing ends the loop; a chunk with no keys
    // needs no upload.
    while (pos < length) {
        int nsyms = 0, nkeys = 0;
        const std::size_t used = next_typing_chunk(utf8 + pos, length - pos, syms, &nsyms, keys, 256, &nkeys);
        if (used == 0) break;
        pos += used;
        if (nkeys == 0) continue;
        // Clients read a keymap change in order with the keys, so keys typed with it and the
        // restore afterwards cannot overtake each other.
        if (!upload_keymap(typing_keymap(syms, nsyms))) break;
        typed = true;
        // Each key is pressed and released at once, so no typing key stays down when the keymap
        // changes again.
        for (int i = 0; i < nkeys; ++i) {
            const auto code = static_cast<std::uint32_t>(typing_key_code(keys[i]));
            zwp_virtual_keyboard_v1_key(keyboard_, time_ms(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
            zwp_virtual_keyboard_v1_key(keyboard_, time_ms(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
        }
    }
    // The base keymap is restored only when a typing keymap was sent. The modifiers are then
    // resent, as after any upload.
    if (typed && upload_keymap(base_keymap_)) send_modifiers(true);
    client_.flush();
}

// An empty base keymap counts as unusable, since upload_keymap never sends one.
bool WlrDesktop::can_post_events() { return client_.ok() && pointer_ && keyboard_ && !base_keymap_.empty(); }

}  // namespace padlark::platform::wayland
