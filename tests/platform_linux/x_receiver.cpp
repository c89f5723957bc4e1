/*
 * Opens its own X connection, creates a window the size of the screen that selects key, button,
 * motion and structure events, maps it, waits until it is mapped and gives it the focus, so that
 * input sent to the display lands on this window. pump drains queued events into events_. On XKB
 * map notifications or core MappingNotify it refreshes Xlib's keymap copy instead of recording
 * anything. wait_for and settle call pump repeatedly against steady-clock deadlines. of_type and
 * typed_text only read the recorded list, and typed_text turns each KeyPress's modified keysym
 * into UTF-8 text.
 */
#include "tests/platform_linux/x_receiver.h"

#include <chrono>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

namespace padlark::testing {

namespace {
// Picks 1 to 4 bytes by range; e.g. 0xE9 is below 0x800, so it gives 0xC0|(0xE9>>6)=0xC3 then
// 0x80|(0xE9&0x3F)=0xA9.
void append_utf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

// Latin-1 keysyms equal their code point, and keysyms with top byte 0x01 carry it in the low 24
// bits, e.g. 0x010020AC gives 0x20AC; everything else, such as modifier keys, gives 0, which
// typed_text skips.
unsigned long code_point_of_keysym(unsigned long keysym) {
    if (keysym == XK_Return) return '\n';
    if (keysym == XK_Tab) return '\t';
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
    if ((keysym & 0xFF000000UL) == 0x01000000UL) return keysym & 0x00FFFFFFUL;
    return 0;
}

XReceiver::XReceiver(const char* display_name) {
    // On failure display_ stays null and window_ 0, so ok() reports false and nothing else is set
    // up.
    display_ = XOpenDisplay(display_name);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attrs{};
    // StructureNotifyMask is what delivers the MapNotify waited for below.
    attrs.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       StructureNotifyMask;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0,
                            static_cast<unsigned>(DisplayWidth(display_, screen)),
                            static_cast<unsigned>(DisplayHeight(display_, screen)), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWEventMask, &attrs);
    // Like the toolkits, follow keymap changes through XKB's notifications.
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    // xkb_event_ receives XKB's base event code; the -1 fallback can never equal a real event
    // type, so pump's XKB branch stays dead.
    if (XkbQueryExtension(display_, &opcode, &xkb_event_, &error_base, &major, &minor))
        XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
    else
        xkb_event_ = -1;
    // Events read while waiting for MapNotify are discarded, so nothing before the mapping is
    // recorded.
    XMapRaised(display_, window_);
    XEvent event;
    do {
        XNextEvent(display_, &event);
    } while (event.type != MapNotify);
    // Focus can only go to a viewable window, hence the wait for MapNotify first.
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    // Waits until the server has handled the focus change, so input sent right after the
    // constructor already reaches this window.
    XSync(display_, False);
}

XReceiver::~XReceiver() {
    // Closing the connection makes the server free the window along with the client's other
    // resources.
    if (display_) XCloseDisplay(display_);
}

void XReceiver::pump(int timeout_ms) {
    // Blocks only when Xlib has nothing queued; the poll result is ignored because XPending below
    // reads whatever did arrive.
    if (XPending(display_) == 0) {
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        poll(&p, 1, timeout_ms);
    }
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        Received r;
        r.type = event.type;
        // All XKB notifications share one event type, told apart by xkb_type; refreshing keeps
        // later lookups on the new map.
        if (event.type == xkb_event_) {
            auto* xkb = reinterpret_cast<XkbEvent*>(&event);
            if (xkb->any.xkb_type == XkbMapNotify) XkbRefreshKeyboardMapping(&xkb->map);
            continue;
        }
        switch (event.type) {
            case MappingNotify:
                XRefreshKeyboardMapping(&event.xmapping);
                continue;
            case KeyPress:
            case KeyRelease: {
                r.keycode = event.xkey.keycode;
                r.state = event.xkey.state;
                // Index 0 ignores the modifiers, whereas XLookupString applies the state, e.g.
                // Shift on the A key gives XK_a here and XK_A in typed; the text buffer itself is
                // unused.
                r.keysym = XLookupKeysym(&event.xkey, 0);
                KeySym typed = NoSymbol;
                char buffer[16];
                XLookupString(&event.xkey, buffer, sizeof buffer, &typed, nullptr);
                r.typed = typed;
                r.x = event.xkey.x_root;
                r.y = event.xkey.y_root;
                break;
            }
            case ButtonPress:
            case ButtonRelease:
                r.button = event.xbutton.button;
                r.state = event.xbutton.state;
                r.x = event.xbutton.x_root;
                r.y = event.xbutton.y_root;
                break;
            case MotionNotify:
                r.state = event.xmotion.state;
                r.x = event.xmotion.x_root;
                r.y = event.xmotion.y_root;
                break;
            // Other event types, such as MapNotify or ConfigureNotify, are not recorded.
            default: continue;
        }
        events_.push_back(r);
    }
}

// The predicate is checked before any read, so one that already holds returns true at once; each
// pump waits at most 50 ms, e.g. 30 ms left waits 30, and a timeout of 0 checks once.
bool XReceiver::wait_for(const std::function<bool(const std::vector<Received>&)>& pred, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (pred(events_)) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pump(static_cast<int>(left < 50 ? left : 50));
    }
}

// Keeps reading in 10 ms steps until the deadline even when nothing arrives; ms of 0 or less reads
// nothing.
void XReceiver::settle(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) pump(10);
}

std::vector<Received> XReceiver::of_type(int type) const {
    std::vector<Received> out;
    for (const Received& r : events_)
        if (r.type == type) out.push_back(r);
    return out;
}

// Only presses count, so a key held and released types once; Return adds '\n' and keys without a
// code point add nothing.
std::string XReceiver::typed_text() const {
    std::string out;
    for (const Received& r : events_)
        if (r.type == KeyPress)
            if (unsigned long cp = code_point_of_keysym(r.typed)) append_utf8(out, cp);
    return out;
}

}  // namespace padlark::testing
