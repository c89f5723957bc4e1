/*
 * Types text and posts keysyms through XTest, binding symbols the keymap lacks to spare keycodes.
 * The constructor collects keycodes that carry no symbols; bind() lends one to a keysym, reusing
 * an existing binding or rebinding the least recently used one after a guard delay. type() and
 * post_keysym() press the keys and then call schedule_restore(), which empties the spares again
 * once typing has been idle, through a queue timer or at once without a queue. Binding::pressed
 * counts holds from post_keysym, and a held binding is never rebound, while restore() releases it
 * first.
 */
#include "platform/linux/keysym_binder.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include "platform/linux/utf8.h"

namespace padlark::platform::linux_os {

KeysymBinder::KeysymBinder(X11Connection& connection, MainQueue* queue) : x_(connection), queue_(queue) {
    Display* dpy = x_.display();
    if (!dpy) return;
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(dpy, &min_code, &max_code);
    int per_code = 0;
    // per_code is the number of keysyms per keycode; map holds them row by row from min_code.
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    if (!map) return;
    // Spares are taken from the top: the low keycodes are the ones keyboards really send.
    for (int kc = max_code; kc >= min_code && spare_count_ < kMaxSpares; --kc) {
        const KeySym* syms = map + static_cast<std::ptrdiff_t>(kc - min_code) * per_code;
        bool empty = true;
        for (int k = 0; k < per_code; ++k) empty = empty && syms[k] == NoSymbol;
        // At most kMaxSpares keycodes are taken; when the keymap has none, bind() always fails.
        if (empty) spares_[spare_count_++].keycode = static_cast<unsigned>(kc);
    }
    XFree(map);
}

KeysymBinder::~KeysymBinder() {
    if (queue_ && restore_timer_) queue_->cancel(restore_timer_);
    restore_timer_ = 0;
    // Waiting only when something is bound keeps teardown quick when nothing was typed.
    if (bound_count() > 0) {
        // Let clients read the last key events with the bindings they were made with.
        if (Display* dpy = x_.display()) XSync(dpy, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(kRebindGuardMs)));
    }
    restore();
}

double KeysymBinder::steady_ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch_).count();
}

int KeysymBinder::bound_count() const {
    int n = 0;
    for (int i = 0; i < spare_count_; ++i) n += spares_[i].sym ? 1 : 0;
    return n;
}

KeysymBinder::Binding* KeysymBinder::bind(unsigned long sym) {
    Display* dpy = x_.display();
    if (!dpy || !sym) return nullptr;
    Binding* pick = nullptr;
    for (int i = 0; i < spare_count_; ++i) {
        Binding& b = spares_[i];
        // An existing binding of sym is returned even while pressed, so repeats need no keymap
        // change.
        if (b.sym == sym) return &b;
        if (b.pressed) continue;
        // Empty bindings win over bound ones; among bound ones the oldest last_used wins, so
        // bindings used at 10 ms and 50 ms lose the one from 10 ms first.
        if (!pick || (pick->sym && (!b.sym || b.last_used < pick->last_used))) pick = &b;
    }
    if (!pick) {
        if (!warned_no_spare_)
            std::fprintf(stderr, "padlark: this keymap has no free keycode to type with; text is not typed\n");
        warned_no_spare_ = true;
        return nullptr;
    }
    if (pick->sym) {
        // Used at 1000 ms and now 1040 ms leaves 60 ms to wait, so clients finish the old meaning
        // before the keycode changes.
        const double wait = pick->last_used + kRebindGuardMs - steady_ms();
        if (wait > 0) {
            XSync(dpy, False);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
        }
    }
    KeySym syms[2] = {sym, sym};  // the same with and without Shift
    // One keycode with two keysyms per code, the same at both levels, so Shift does not change
    // what the key gives.
    XChangeKeyboardMapping(dpy, static_cast<int>(pick->keycode), 2, syms, 1);
    pick->sym = sym;
    return pick;
}

void KeysymBinder::tap(Binding& b) {
    Display* dpy = x_.display();
    XTestFakeKeyEvent(dpy, b.keycode, True, CurrentTime);
    XTestFakeKeyEvent(dpy, b.keycode, False, CurrentTime);
    // last_used stamps the release, which starts both the rebind guard and the idle restore.
    b.last_used = steady_ms();
}

bool KeysymBinder::is_spare(unsigned keycode) const {
    for (int i = 0; i < spare_count_; ++i)
        if (spares_[i].keycode == keycode) return true;
    return false;
}

void KeysymBinder::type(const char* utf8) {
    Display* dpy = x_.display();
    if (!dpy || !utf8) return;
    const std::size_t length = std::strlen(utf8);

    // Characters a key gives unshifted in the first group are typed on that key, so the spare
    // keycodes (and their keymap changes) are needed only for the rest. That holds only while
    // nothing shifts the keyboard: no other group, no Shift, Caps Lock or level-three key.
    int min_code = 0, max_code = 0, per_code = 0;
    KeySym* map = nullptr;
    XkbStateRec state{};
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success && state.group == 0 &&
        !(state.mods & (ShiftMask | LockMask | Mod5Mask))) {
        XDisplayKeycodes(dpy, &min_code, &max_code);
        map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    }

    std::size_t pos = 0;
    bool bound = false;
    while (pos < length) {
        const std::uint32_t cp = next_code_point(utf8, length, &pos);
        if (cp == kBadCodePoint) continue;
        const unsigned long sym = keysym_for_code_point(cp);
        if (!sym) continue;
        unsigned direct = 0;
        // Only column 0 of each keycode (group one, unshifted) is compared, and spare keycodes are
        // skipped because their binding may change.
        for (int kc = min_code; map && kc <= max_code && !direct; ++kc)
            if (map[static_cast<std::ptrdiff_t>(kc - min_code) * per_code] == sym && !is_spare(static_cast<unsigned>(kc)))
                direct = static_cast<unsigned>(kc);
        if (direct) {
            XTestFakeKeyEvent(dpy, direct, True, CurrentTime);
            XTestFakeKeyEvent(dpy, direct, False, CurrentTime);
            continue;
        }
        Binding* b = bind(sym);
        // Without a free binding the rest of the text is dropped.
        if (!b) break;
        tap(*b);
        bound = true;
    }
    if (map) XFree(map);
    XFlush(dpy);
    // The restore is scheduled only when a spare keycode was used.
    if (bound) schedule_restore();
}

void KeysymBinder::post_keysym(unsigned long sym, bool down) {
    Display* dpy = x_.display();
    if (!dpy || !sym) return;
    Binding* b = nullptr;
    if (down) {
        b = bind(sym);
    } else {
        // A release reuses the binding found by symbol and never binds; a release with no binding
        // is ignored.
        for (int i = 0; i < spare_count_ && !b; ++i)
            if (spares_[i].sym == sym) b = &spares_[i];
    }
    if (!b) return;
    XTestFakeKeyEvent(dpy, b->keycode, down ? True : False, CurrentTime);
    b->last_used = steady_ms();
    // pressed counts nested presses, and bind() skips a pressed binding, so it stays bound until
    // the count returns to 0.
    if (down)
        ++b->pressed;
    else if (b->pressed > 0)
        --b->pressed;
    XFlush(dpy);
    schedule_restore();
}

void KeysymBinder::schedule_restore() {
    if (!queue_) {
        // Without a queue, nothing is restored while a key is held; the matching release calls
        // this again.
        for (int i = 0; i < spare_count_; ++i)
            if (spares_[i].pressed) return;  // the release restores
        XSync(x_.display(), False);
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(kRebindGuardMs)));
        restore();
        return;
    }
    // One timer at a time; on_restore_timer pushes it later while typing goes on.
    if (!restore_timer_) restore_timer_ = queue_->after(kIdleRestoreMs, Task{on_restore_timer, this, 0});
}

void KeysymBinder::on_restore_timer(void* self, std::uint64_t) {
    auto* binder = static_cast<KeysymBinder*>(self);
    binder->restore_timer_ = 0;
    double latest = 0;
    bool pressed = false;
    for (int i = 0; i < binder->spare_count_; ++i) {
        const Binding& b = binder->spares_[i];
        if (!b.sym) continue;
        latest = b.last_used > latest ? b.last_used : latest;
        pressed = pressed || b.pressed > 0;
    }
    const double idle = binder->steady_ms() - latest;
    // With the last use 150 ms ago the timer comes back in 250 ms; a held key postpones it by the
    // full 400 ms.
    if (pressed || idle < kIdleRestoreMs) {
        binder->restore_timer_ = binder->queue_->after(pressed ? kIdleRestoreMs : kIdleRestoreMs - idle,
                                                       Task{on_restore_timer, binder, 0});
        return;
    }
    binder->restore();
}

void KeysymBinder::restore() {
    Display* dpy = x_.display();
    if (!dpy) return;
    bool changed = false;
    for (int i = 0; i < spare_count_; ++i) {
        Binding& b = spares_[i];
        if (!b.sym) continue;
        // A held binding gets its release before its keycode is emptied, so no key stays down.
        if (b.pressed) XTestFakeKeyEvent(dpy, b.keycode, False, CurrentTime);
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(dpy, static_cast<int>(b.keycode), 1, &none, 1);
        b.sym = 0;
        b.pressed = 0;
        changed = true;
    }
    if (changed) XSync(dpy, False);  // given back for everyone once this returns
}

}  // namespace padlark::platform::linux_os
