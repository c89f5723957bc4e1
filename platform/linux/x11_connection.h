// One Xlib connection for the desktop backends, with the extensions they use looked up once.
//
// Xlib's default error handler ends the process; a desktop tool must survive a window that
// vanished between two requests, so X errors on this connection are counted instead.
#pragma once

#include <X11/Xlib.h>

namespace padlark::platform::linux_os {

class X11Connection {
public:
    // Opens the named display (nullptr: $DISPLAY); with open false, stays closed (a session
    // that posts its input some other way). Check ok() afterwards.
    explicit X11Connection(const char* display_name = nullptr, bool open = true);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool ok() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    Window root() const { return root_; }
    int fd() const;

    bool has_xtest() const { return has_xtest_; }
    bool has_xfixes() const { return has_xfixes_; }
    bool has_randr() const { return has_randr_; }
    int randr_event_base() const { return randr_event_base_; }

    // X errors the server reported for requests of this connection so far.
    unsigned long error_count() const;
    // The error code of the latest one (0 when none).
    int last_error_code() const;

    // Interns an atom once and caches nothing: callers keep what they need.
    Atom atom(const char* name) const;

private:
    Display* display_ = nullptr;
    Window root_ = 0;
    bool has_xtest_ = false;
    bool has_xfixes_ = false;
    bool has_randr_ = false;
    int randr_event_base_ = 0;
};

}  // namespace padlark::platform::linux_os
