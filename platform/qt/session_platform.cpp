#include "platform/qt/session_platform.h"

#include <cstdlib>

#include <QDBusConnection>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include "platform/desktop_shell/gnome_workspace.h"
#include "platform/desktop_shell/kwin_workspace.h"
#include "platform/desktop_shell/shell_choice.h"
#include "platform/linux/linux_platform.h"
#include "platform/portal/portal_desktop.h"
#include "platform/wayland/wayland_client.h"
#include "platform/wayland/wlr_desktop.h"
#include "platform/wayland/wlr_workspace.h"

namespace padlark::platform::qt {

using linux_os::SessionBackend;

struct SessionPlatform::Wlroots {
    explicit Wlroots(const char* display) : client(display) {}
    wayland::WaylandClient client;
    std::unique_ptr<wayland::WlrDesktop> desktop;
    std::unique_ptr<wayland::WlrWorkspace> workspace;
};

struct SessionPlatform::Portal {
    // The user's preferences, where the portal's restore token is kept.
    QSettings settings{QStringLiteral("quillmere"), QStringLiteral("padlark")};
    std::unique_ptr<portal::PortalDesktop> desktop;
};

namespace {
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// On GNOME and KDE Plasma only their shell knows which window is in front: it tells us over
// the session bus, once Padlark's script (KWin) or extension (GNOME Shell) runs there.
std::unique_ptr<desktop_shell::ReportedFocus> shell_focus_for_desktop() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    switch (desktop_shell::shell_for_desktop(env("XDG_CURRENT_DESKTOP"))) {
        case desktop_shell::Shell::Kwin: {
            const std::string dir = desktop_shell::script_directory(std::getenv("XDG_RUNTIME_DIR"),
                                                                    std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
            return std::make_unique<desktop_shell::KwinWorkspace>(bus, QString::fromStdString(dir));
        }
        case desktop_shell::Shell::Gnome: return std::make_unique<desktop_shell::GnomeWorkspace>(bus);
        case desktop_shell::Shell::Other: break;
    }
    return nullptr;
}
}  // namespace

SessionPlatform::SessionPlatform(MainQueue& queue, Clock& clock, const SessionOptions& options) {
    facts_.forced = env("PADLARK_BACKEND");
    if (facts_.forced.empty() && options.prefer_x11) facts_.forced = "x11";
    facts_.session_type = env("XDG_SESSION_TYPE");
    facts_.wayland_display = options.wayland_display ? *options.wayland_display != '\0' : !env("WAYLAND_DISPLAY").empty();

    if (linux_os::needs_wlroots_probe(facts_)) {
        wlroots_ = std::make_unique<Wlroots>(options.wayland_display);
        facts_.wlroots = wlroots_->client.ok() && wlroots_->client.offers_virtual_input();
        if (!facts_.wlroots) wlroots_.reset();
    }
    if (linux_os::needs_portal_probe(facts_)) 
        facts_.portal = portal::PortalDesktop::available(QDBusConnection::sessionBus(), &facts_.portal_problem);
    const bool open_x = linux_os::needs_x_probe(facts_);
    linux_ = std::make_unique<linux_os::LinuxPlatform>(queue, clock, options.x_display, open_x);
    facts_.x_display = linux_->has_display();
    choice_ = linux_os::choose_session(facts_);

    platform_ = linux_->table();
    if (choice_.backend == SessionBackend::Wlroots && wlroots_) {
        wlroots_->client.watch(queue);
        wlroots_->desktop = std::make_unique<wayland::WlrDesktop>(wlroots_->client);
        wlroots_->workspace = std::make_unique<wayland::WlrWorkspace>(wlroots_->client);
        platform_.desktop = wlroots_->desktop.get();
        platform_.workspace = wlroots_->workspace.get();
    } else {
        wlroots_.reset();
    }
    if (choice_.backend == SessionBackend::Portal) {
        portal_ = std::make_unique<Portal>();
        portal_->desktop = std::make_unique<portal::PortalDesktop>(QDBusConnection::sessionBus(), portal_->settings);
        // The portal tells no output layout; the application's screens are the same desktop.
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            linux_os::OutputLayout layout;
            for (const QScreen* screen : gui->screens()) {
                const QRect g = screen->geometry();
                layout.add(Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())});
            }
            portal_->desktop->set_outputs(layout);
        }
        platform_.desktop = portal_->desktop.get();
        settle_portal();
    }
    // Xwayland (chosen or fallen back to) sees only X11 windows; the shell sees them all.
    if (linux_os::is_wayland_session(facts_) && choice_.backend != SessionBackend::Wlroots) {
        shell_focus_ = shell_focus_for_desktop();
        if (shell_focus_) platform_.workspace = shell_focus_.get();
    }
    label_ = linux_os::backend_name(choice_.backend);
    reason_ = choice_.reason;
    platform_.session = label_.c_str();
    platform_.session_reason = reason_.c_str();
}

SessionPlatform::~SessionPlatform() {
    // The desktops go before the connections and devices they use.
    shell_focus_.reset();
    portal_.reset();
    wlroots_.reset();
}

// With a token kept from an earlier start the portal starts the session at once, without a
// dialog, but answers only after a few round trips. Whoever asks "may we post input?" right
// after start-up (the application opening its settings window when not) should hear the answer,
// not "not yet": wait for it, briefly (a portal that asks the user again is not waited out).
void SessionPlatform::settle_portal() {
    portal::PortalDesktop* desktop = portal_->desktop.get();
    if (desktop->state() != portal::PortalDesktop::State::Starting) return;
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(desktop, &portal::PortalDesktop::stateChanged, &wait, [&wait, desktop] {
        if (desktop->state() != portal::PortalDesktop::State::Starting) wait.quit();
    });
    limit.start(kPortalSettleMs);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

std::string SessionPlatform::describe() const { return label_ + ": " + reason_; }

std::string SessionPlatform::describe_workspace() const {
    if (shell_focus_) return std::string(shell_focus_->name()) + ": " + shell_focus_->status().toStdString();
    if (choice_.backend == SessionBackend::Wlroots)
        return "wlroots: the activated window of the compositor's toplevel list";
    if (linux_os::is_wayland_session(facts_))
        return "x11: the active X11 window only (this desktop's shell cannot be asked); per-app rules miss Wayland windows";
    return "x11: the active window";
}

std::string SessionPlatform::describe_login() const { return linux_->session_activity.describe(); }

void SessionPlatform::install() { padlark::platform::install(platform_); }

portal::PortalDesktop* SessionPlatform::portal_desktop() { return portal_ ? portal_->desktop.get() : nullptr; }

wayland::WaylandClient* SessionPlatform::wayland_client() { return wlroots_ ? &wlroots_->client : nullptr; }

}  // namespace padlark::platform::qt
