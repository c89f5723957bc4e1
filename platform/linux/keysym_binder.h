// Typing symbols the keyboard does not carry: a spare keycode (one with no symbols) is bound
// to the symbol, pressed and released, and given back its empty mapping afterwards. Text is
// typed on the keyboard's own keys where a key gives the character unshifted.
//
// Clients read a changed keymap when they get to the change notice, which can be after this
// process has moved on. So a binding is never changed while a client may still be reading
// key events made with it: bindings are reused for repeated symbols, the least recently used
// one is rebound only after a guard interval, and the spare keycodes are emptied again only
// after typing has been idle for a while (through the main queue when there is one).
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/linux/x11_connection.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {

class KeysymBinder {
public:
    // queue: where the idle restore is scheduled; nullptr restores at the end of each type().
    KeysymBinder(X11Connection& connection, MainQueue* queue);
    ~KeysymBinder();
    KeysymBinder(const KeysymBinder&) = delete;
    KeysymBinder& operator=(const KeysymBinder&) = delete;

    // Types UTF-8 text into the focused window. Malformed bytes and control characters other
    // than line breaks and tabs are skipped.
    void type(const char* utf8);
    // Presses or releases a key carrying sym (bound to a spare keycode when no key has it).
    // A pressed binding stays until its release.
    void post_keysym(unsigned long sym, bool down);

    // Gives every spare keycode its empty mapping back now.
    void restore();
    int spare_count() const { return spare_count_; }
    int bound_count() const;

    static constexpr double kIdleRestoreMs = 400;
    static constexpr double kRebindGuardMs = 100;

private:
    struct Binding {
        unsigned keycode = 0;
        unsigned long sym = 0;  // 0: empty
        double last_used = 0;   // steady ms
        int pressed = 0;
    };
    double steady_ms() const;
    bool is_spare(unsigned keycode) const;
    Binding* bind(unsigned long sym);
    void tap(Binding& b);
    void schedule_restore();
    static void on_restore_timer(void* self, std::uint64_t);

    static constexpr int kMaxSpares = 48;
    X11Connection& x_;
    MainQueue* queue_;
    Binding spares_[kMaxSpares];
    int spare_count_ = 0;
    TimerId restore_timer_ = 0;
    bool warned_no_spare_ = false;
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

}  // namespace padlark::platform::linux_os
