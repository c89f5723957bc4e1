/*
 * Chooses which input backend a Linux desktop session uses and explains the choice in a sentence.
 * forced_backend reads the override: a valid one alone answers every probe question and the final
 * choice, and no fallback applies. Without a valid override, is_wayland_session picks the path. On
 * Wayland the order is wlroots, then portal, then the X compatibility display, then none. Outside
 * Wayland only the X display counts. The needs_*_probe predicates follow the same order, so the
 * wlroots result must be in the facts before the portal question is asked, and both before the X
 * question.
 */
#include "platform/linux/session_choice.h"

namespace padlark::platform::linux_os {

// A value outside the enum also falls through to "none".
const char* backend_name(SessionBackend backend) {
    switch (backend) {
        case SessionBackend::X11: return "x11";
        case SessionBackend::Wlroots: return "wlroots";
        case SessionBackend::Portal: return "portal";
        case SessionBackend::None: break;
    }
    return "none";
}

// The match is case-sensitive and "none" is not accepted. *out is written only on success.
bool parse_backend(const std::string& name, SessionBackend* out) {
    for (SessionBackend b : {SessionBackend::X11, SessionBackend::Wlroots, SessionBackend::Portal}) {
        if (name == backend_name(b)) {
            *out = b;
            return true;
        }
    }
    return false;
}

// Returns an empty string for null or any unlisted name. The names are the same as backend_name's.
std::string session_summary(const char* session) {
    if (!session) return {};
    const std::string s = session;
    if (s == "x11") return "Padlark presses keys and moves the pointer on this desktop directly.";
    if (s == "wlroots") return "Padlark presses keys and moves the pointer through this desktop's compositor.";
    if (s == "portal") return "Padlark presses keys and moves the pointer with this desktop's remote control permission.";
    if (s == "none") return "This desktop gives Padlark no way to press keys or move the pointer.";
    return {};
}

// Any other type, empty included, falls back to whether a Wayland display is present.
bool is_wayland_session(const SessionFacts& f) {
    if (f.session_type == "wayland") return true;
    if (f.session_type == "x11") return false;
    // Compositors started from a text console leave the type at "tty".
    return f.wayland_display;
}

namespace {
// An empty or unparseable override gives None with valid false, and the callers then use
// detection.
SessionBackend forced_backend(const SessionFacts& f, bool* valid) {
    SessionBackend b = SessionBackend::None;
    *valid = !f.forced.empty() && parse_backend(f.forced, &b);
    return b;
}
}  // namespace

bool needs_wlroots_probe(const SessionFacts& f) {
    bool valid = false;
    const SessionBackend b = forced_backend(f, &valid);
    if (valid) return b == SessionBackend::Wlroots;
    // The display is checked as well, because a session type of "wayland" makes this true even
    // with no display.
    return is_wayland_session(f) && f.wayland_display;
}

bool needs_portal_probe(const SessionFacts& f) {
    bool valid = false;
    const SessionBackend b = forced_backend(f, &valid);
    if (valid) return b == SessionBackend::Portal;
    // This reads f.wlroots, so the wlroots probe must already have run. The portal is needed only
    // when wlroots failed.
    return is_wayland_session(f) && !f.wlroots;
}

bool needs_x_probe(const SessionFacts& f) {
    bool valid = false;
    const SessionBackend b = forced_backend(f, &valid);
    if (valid) return b == SessionBackend::X11;
    // X is a last resort on Wayland, needed only once both the wlroots and portal probes have
    // failed.
    return !is_wayland_session(f) || (!f.wlroots && !f.portal);
}

SessionChoice choose_session(const SessionFacts& f) {
    bool valid = false;
    const SessionBackend forced = forced_backend(f, &valid);
    if (valid) {
        const bool works = (forced == SessionBackend::X11 && f.x_display) ||
                           (forced == SessionBackend::Wlroots && f.wlroots) ||
                           (forced == SessionBackend::Portal && f.portal);
        if (works) return {forced, std::string("PADLARK_BACKEND asks for ") + backend_name(forced)};
        const char* missing = forced == SessionBackend::X11       ? "the X display could not be opened"
                              : forced == SessionBackend::Wlroots ? "the compositor offers no virtual pointer and keyboard"
                              : f.portal_problem.empty()          ? "the desktop portal's RemoteDesktop is not on the session bus"
                                                                  : f.portal_problem.c_str();
        return {SessionBackend::None,
                std::string("PADLARK_BACKEND asks for ") + backend_name(forced) + ", but " + missing};
    }
    std::string note;
    // An invalid override such as "X11" fails the case-sensitive parse. It is only reported in the
    // note, and detection goes on.
    if (!f.forced.empty()) note = " (PADLARK_BACKEND=\"" + f.forced + "\" is not x11, wlroots or portal)";

    if (is_wayland_session(f)) {
        if (f.wlroots)
            return {SessionBackend::Wlroots,
                    "the desktop lets Padlark press keys and move the pointer directly" + note};
        if (f.portal)
            return {SessionBackend::Portal,
                    "input goes through the desktop's remote-control permission" + note};
        const std::string why_no_portal = f.portal_problem.empty() ? "" : " (" + f.portal_problem + ")";
        if (f.x_display)
            return {SessionBackend::X11,
                    "this desktop offers neither direct input nor a remote-control permission" + why_no_portal +
                        "; input goes through its compatibility display and reaches only older (X11) programs' "
                        "windows" + note};
        return {SessionBackend::None, "this desktop offers neither direct input nor a remote-control permission" +
                                          why_no_portal + "; Padlark cannot press keys or move the pointer" + note};
    }
    if (f.x_display) return {SessionBackend::X11, "input goes straight to the display" + note};
    // A session that says x11 but could not open its display gets its own reason, separate from
    // finding no desktop at all.
    if (f.session_type == "x11")
        return {SessionBackend::None, "the display named by DISPLAY could not be opened" + note};
    return {SessionBackend::None, "no desktop found: neither DISPLAY nor WAYLAND_DISPLAY is usable" + note};
}

}  // namespace padlark::platform::linux_os
