// Which desktop backend posts input in this session, and why: X11 in an X11 session; in a
// Wayland session the wlroots protocols where the compositor offers them, else the desktop
// portal. The reason is a sentence for the user (debug output, the General page, the
// action tool's --explain).
#pragma once

#include <string>

namespace padlark::platform::linux_os {

enum class SessionBackend { X11, Wlroots, Portal, None };

// What the choice depends on. The probes are costly (connecting to the display server or the
// bus), so a caller fills in only what the choice asks for: see needs_*.
struct SessionFacts {
    std::string forced;        // PADLARK_BACKEND: "x11", "wlroots" or "portal"; empty: choose
    std::string session_type;  // XDG_SESSION_TYPE
    bool wayland_display = false;  // WAYLAND_DISPLAY is set
    bool x_display = false;        // the X display opened
    bool wlroots = false;          // the compositor offers virtual pointer and keyboard
    bool portal = false;           // the RemoteDesktop portal is on the session bus
    std::string portal_problem;    // when it is not but was looked for: why (for the reason)
};

struct SessionChoice {
    SessionBackend backend = SessionBackend::None;
    std::string reason;
};

// A Wayland session: XDG_SESSION_TYPE says so, or it does not say X11 and WAYLAND_DISPLAY is set.
bool is_wayland_session(const SessionFacts& facts);
// Which probes the choice needs, given what is known without probing.
bool needs_wlroots_probe(const SessionFacts& facts);
bool needs_portal_probe(const SessionFacts& facts);  // after the wlroots probe
bool needs_x_probe(const SessionFacts& facts);       // after the other two

SessionChoice choose_session(const SessionFacts& facts);

// "x11", "wlroots", "portal" or "none".
const char* backend_name(SessionBackend backend);
// A short line for the user about the backend a platform reports ("x11", "wlroots", "portal",
// "none"); empty for nullptr (a simulated platform) or an unknown name.
std::string session_summary(const char* session);

// The backend a PADLARK_BACKEND value names; false for anything else.
bool parse_backend(const std::string& name, SessionBackend* out);

}  // namespace padlark::platform::linux_os
