// Which backend a session gets, and which probes the choice needs.
#include "platform/linux/session_choice.h"

#include <gtest/gtest.h>

namespace padlark::testing {
namespace {

using platform::linux_os::SessionBackend;
using platform::linux_os::SessionFacts;

// One table row holds a label printed on failure, the facts given to the chooser, the backend
// expected, and a fragment that the chosen reason must contain.
struct Case {
    const char* name;
    SessionFacts facts;
    SessionBackend backend;
    const char* reason_part;
};

// Takes arguments in field order: the forced backend name, the session type, then the flags for a
// Wayland display, an X display, wlroots support and the portal. An empty forced string means
// nothing was forced.
SessionFacts facts(const char* forced, const char* type, bool wl, bool x, bool wlr, bool portal) {
    SessionFacts f;
    f.forced = forced;
    f.session_type = type;
    f.wayland_display = wl;
    f.x_display = x;
    f.wlroots = wlr;
    f.portal = portal;
    return f;
}

TEST(SessionChoice, PicksTheBackendTheSessionCallsFor) {
    // For example, "gnome" has no wlroots but does have a portal, so Portal wins. The same facts
    // without a portal fall back to X11 because an X display is still there. With no X display
    // either, the result is None.
    const Case cases[] = {
        {"x11 session", facts("", "x11", false, true, false, false), SessionBackend::X11,
         "input goes straight to the display"},
        {"x11 session with a nested compositor", facts("", "x11", true, true, true, false), SessionBackend::X11,
         "input goes straight to the display"},
        {"no type, only DISPLAY", facts("", "", false, true, false, false), SessionBackend::X11, "straight to the display"},
        {"sway", facts("", "wayland", true, true, true, true), SessionBackend::Wlroots, "press keys and move the pointer directly"},
        {"sway from a console", facts("", "tty", true, false, true, false), SessionBackend::Wlroots, "directly"},
        {"gnome", facts("", "wayland", true, true, false, true), SessionBackend::Portal, "remote-control permission"},
        {"wayland without either", facts("", "wayland", true, true, false, false), SessionBackend::X11,
         "reaches only older (X11) programs' windows"},
        {"wayland, nothing at all", facts("", "wayland", true, false, false, false), SessionBackend::None,
         "cannot press keys or move the pointer"},
        {"x11 type but no display", facts("", "x11", false, false, false, false), SessionBackend::None,
         "could not be opened"},
        {"nothing", facts("", "", false, false, false, false), SessionBackend::None, "neither DISPLAY nor"},
        {"forced portal", facts("portal", "wayland", true, true, true, true), SessionBackend::Portal,
         "PADLARK_BACKEND asks for portal"},
        {"forced x11 on wayland", facts("x11", "wayland", true, true, true, true), SessionBackend::X11,
         "PADLARK_BACKEND"},
        {"forced but unavailable", facts("wlroots", "wayland", true, true, false, true), SessionBackend::None,
         "offers no virtual pointer"},
        {"bad forced value is ignored", facts("mir", "wayland", true, false, true, false), SessionBackend::Wlroots,
         "is not x11, wlroots or portal"},
    };
    // Each row is checked only by backend and by a reason fragment, so the wording can change as
    // long as each quoted fragment survives.
    for (const Case& c : cases) {
        const auto choice = platform::linux_os::choose_session(c.facts);
        EXPECT_EQ(choice.backend, c.backend) << c.name;
        EXPECT_NE(choice.reason.find(c.reason_part), std::string::npos) << c.name << ": " << choice.reason;
        // The reason is read by people: no protocol or session-type words unless they asked for a
        // backend by its name.
        if (c.facts.forced.empty()) {
            // Only unforced rows get this check; forced rows may repeat the backend name the user
            // wrote, and both the "forced" and the "bad forced value" rows are skipped here.
            for (const char* jargon : {"wlroots", "Xwayland", "X11 session", "Wayland session"})
                EXPECT_EQ(choice.reason.find(jargon), std::string::npos) << c.name << ": " << choice.reason;
        }
    }
}

// The three predicates tell the caller which connections to open before choosing; each block below
// pairs one set of facts with the probes it must and must not start.
TEST(SessionChoice, ProbesOnlyWhatTheChoiceNeeds) {
    using namespace platform::linux_os;
    // An X11 session never connects to a compositor or the bus.
    SessionFacts x = facts("", "x11", true, false, false, false);
    EXPECT_FALSE(needs_wlroots_probe(x));
    EXPECT_FALSE(needs_portal_probe(x));
    EXPECT_TRUE(needs_x_probe(x));
    // On wlroots, neither the bus nor the X display (which may start Xwayland) is touched.
    SessionFacts w = facts("", "wayland", true, false, true, false);
    EXPECT_TRUE(needs_wlroots_probe(w));
    EXPECT_FALSE(needs_portal_probe(w));
    EXPECT_FALSE(needs_x_probe(w));
    // On GNOME: the portal, and X only when the portal is missing.
    SessionFacts g = facts("", "wayland", true, false, false, true);
    EXPECT_TRUE(needs_portal_probe(g));
    EXPECT_FALSE(needs_x_probe(g));
    // Clearing the portal flag turns the X probe on, so the portal result has to be known before
    // the X probe is decided.
    g.portal = false;
    EXPECT_TRUE(needs_x_probe(g));
    // A forced backend probes only itself.
    SessionFacts f = facts("portal", "wayland", true, false, false, false);
    EXPECT_FALSE(needs_wlroots_probe(f));
    EXPECT_TRUE(needs_portal_probe(f));
    EXPECT_FALSE(needs_x_probe(f));
}

}  // namespace
}  // namespace padlark::testing

namespace padlark::testing {
namespace {

// session_summary is looked up by the backend's name string, so this loop also checks that every
// name from backend_name has a summary. Null and unknown names give an empty string instead of
// failing.
TEST(SessionChoice, EveryBackendHasALineForTheUserAndTheSimulatedPlatformNone) {
    using platform::linux_os::backend_name;
    using platform::linux_os::session_summary;
    for (SessionBackend b : {SessionBackend::X11, SessionBackend::Wlroots, SessionBackend::Portal, SessionBackend::None})
        EXPECT_FALSE(session_summary(backend_name(b)).empty()) << backend_name(b);
    EXPECT_NE(session_summary("x11"), session_summary("portal"));
    EXPECT_TRUE(session_summary(nullptr).empty());
    EXPECT_TRUE(session_summary("mir").empty());
}

}  // namespace
}  // namespace padlark::testing
