/*
 * Opens an Xlib display, notes which of XTest, XFixes and RandR it offers, and tallies its X
 * errors in a fixed table that one process-wide handler fills. The constructor installs that
 * handler once and claims a free table entry by compare-exchange; the destructor releases the
 * entry before closing the display, and error_count() and last_error_code() find the entry by
 * Display pointer on each call.
 */
#include "platform/linux/x11_connection.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

namespace padlark::platform::linux_os {

namespace {

// The Xlib error handler is process-wide; it attributes each error to the connection it came
// from. Other Xlib connections of the process (a test's own window, say) get the same mercy.
struct ErrorSlot {
    std::atomic<Display*> display{nullptr};
    std::atomic<unsigned long> count{0};
    std::atomic<int> last_code{0};
};
// A display opened while all eight entries are taken gets none: its errors are still swallowed,
// but error_count() and last_error_code() read 0.
constexpr int kSlots = 8;
ErrorSlot g_slots[kSlots];
std::once_flag g_handler_once;

int on_x_error(Display* display, XErrorEvent* event) {
    for (ErrorSlot& slot : g_slots) {
        if (slot.display.load() == display) {
            slot.count.fetch_add(1);
            slot.last_code.store(event->error_code);
            break;
        }
    }
    // Returning leaves the error ignored rather than ending the process.
    return 0;
}

ErrorSlot* slot_of(Display* display) {
    if (!display) return nullptr;
    for (ErrorSlot& slot : g_slots)
        if (slot.display.load() == display) return &slot;
    return nullptr;
}

}  // namespace

X11Connection::X11Connection(const char* display_name, bool open) {
    if (!open) return;
    std::call_once(g_handler_once, [] { XSetErrorHandler(on_x_error); });
    display_ = XOpenDisplay(display_name);
    if (!display_) return;
    for (ErrorSlot& slot : g_slots) {
        Display* expected = nullptr;
        if (slot.display.compare_exchange_strong(expected, display_)) {
            slot.count.store(0);
            slot.last_code.store(0);
            break;
        }
    }
    root_ = DefaultRootWindow(display_);

    int event_base = 0, error_base = 0, major = 0, minor = 0;
    has_xtest_ = XTestQueryExtension(display_, &event_base, &error_base, &major, &minor) == True;
    has_xfixes_ = XFixesQueryExtension(display_, &event_base, &error_base) == True;
    if (has_xfixes_) {
        // Cursor hiding needs XFixes 4; asking for the version also tells the server ours.
        int fixes_major = 4, fixes_minor = 0;
        // The requested 4.0 goes in; the server's answer comes back in the same variables.
        XFixesQueryVersion(display_, &fixes_major, &fixes_minor);
        has_xfixes_ = fixes_major >= 4;
    }
    if (XRRQueryExtension(display_, &randr_event_base_, &error_base) == True) {
        int rr_major = 0, rr_minor = 0;
        XRRQueryVersion(display_, &rr_major, &rr_minor);
        // Version 1.4 fails, while 1.5 or 2.0 passes.
        has_randr_ = rr_major > 1 || (rr_major == 1 && rr_minor >= 5);  // monitors arrived in 1.5
    }
}

X11Connection::~X11Connection() {
    if (!display_) return;
    // The entry is freed before the display closes, so a later connection can claim it.
    if (ErrorSlot* slot = slot_of(display_)) slot->display.store(nullptr);
    XCloseDisplay(display_);
}

int X11Connection::fd() const { return display_ ? ConnectionNumber(display_) : -1; }

unsigned long X11Connection::error_count() const {
    const ErrorSlot* slot = slot_of(display_);
    return slot ? slot->count.load() : 0;
}

int X11Connection::last_error_code() const {
    const ErrorSlot* slot = slot_of(display_);
    return slot ? slot->last_code.load() : 0;
}

Atom X11Connection::atom(const char* name) const { return display_ ? XInternAtom(display_, name, False) : None; }

}  // namespace padlark::platform::linux_os
