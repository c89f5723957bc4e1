// The real platform of this session, assembled: the remotes from the Linux devices, and the
// desktop and workspace from the backend the session calls for (X11, a wlroots compositor or
// the desktop portal), with the reason for the choice.
//
// Create it on the main thread once the Qt application object exists (the portal speaks D-Bus
// through Qt); it must outlive every use of padlark::platform::current().
#pragma once

#include <memory>
#include <string>

#include "platform/linux/session_choice.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {
class LinuxPlatform;
}
namespace padlark::platform::wayland {
class WaylandClient;
}
namespace padlark::platform::portal {
class PortalDesktop;
}
namespace padlark::platform::desktop_shell {
class ReportedFocus;
}

namespace padlark::platform::qt {

struct SessionOptions {
    const char* x_display = nullptr;        // nullptr: $DISPLAY
    const char* wayland_display = nullptr;  // nullptr: $WAYLAND_DISPLAY
    bool prefer_x11 = false;                // an X display was named explicitly
};

class SessionPlatform {
public:
    SessionPlatform(MainQueue& queue, Clock& clock, const SessionOptions& options = {});
    ~SessionPlatform();
    SessionPlatform(const SessionPlatform&) = delete;
    SessionPlatform& operator=(const SessionPlatform&) = delete;

    const linux_os::SessionChoice& choice() const { return choice_; }
    const linux_os::SessionFacts& facts() const { return facts_; }
    // "wlroots: Wayland session; ..." for logs and the --explain output.
    std::string describe() const;
    // Where the frontmost application comes from and how that stands, for logs and --explain:
    // "kwin: the KWin script reports the active window", "x11: the active window".
    std::string describe_workspace() const;
    // Which login session voice input follows and how it stands, for logs.
    std::string describe_login() const;
    const Platform& platform() const { return platform_; }
    void install();

    Desktop& desktop() { return *platform_.desktop; }
    Workspace& workspace() { return *platform_.workspace; }
    linux_os::LinuxPlatform& devices() { return *linux_; }
    // The Wayland connection while the wlroots backend is in use.
    wayland::WaylandClient* wayland_client();
    // The portal's desktop while the portal backend is in use.
    portal::PortalDesktop* portal_desktop();
    // The desktop shell that reports the frontmost application (KWin, GNOME Shell), when one does.
    desktop_shell::ReportedFocus* reported_focus() { return shell_focus_.get(); }

    // How long start-up waits for the portal to start a session from a kept token.
    static constexpr int kPortalSettleMs = 3000;

private:
    void settle_portal();
    struct Wlroots;
    std::unique_ptr<linux_os::LinuxPlatform> linux_;
    std::unique_ptr<Wlroots> wlroots_;
    struct Portal;
    std::unique_ptr<Portal> portal_;
    std::unique_ptr<desktop_shell::ReportedFocus> shell_focus_;
    linux_os::SessionFacts facts_;
    linux_os::SessionChoice choice_;
    std::string label_;
    std::string reason_;
    Platform platform_;
};

}  // namespace padlark::platform::qt
