/*
 * Builds the Platform table that QtPlatform installs from one of two Backends layouts, chosen at
 * compile time. With the Linux backend, a SessionPlatform fills the table and session-bus
 * shortcuts are added. Without it, the table points at no-device objects owned by Backends, and
 * the queue serves as both clock and queue.
 */
#include "platform/qt/qt_platform.h"

#include "platform/qt/no_devices.h"

#ifdef PADLARK_HAVE_LINUX_BACKEND
#include <cstdio>
#include <cstdlib>

#include <QDBusConnection>

#include "platform/qt/desktop_shortcuts.h"
#include "platform/qt/session_platform.h"
#endif

namespace padlark::platform::qt {

#ifdef PADLARK_HAVE_LINUX_BACKEND
struct QtPlatform::Backends {
    // session receives the queue twice, as its MainQueue and as its Clock; the shortcuts follow
    // the desktop family in XDG_CURRENT_DESKTOP, and an unset variable counts as empty.
    explicit Backends(QtMainQueue& queue)
        : session(queue, queue),
          shortcuts(desktop_family(std::getenv("XDG_CURRENT_DESKTOP") ? std::getenv("XDG_CURRENT_DESKTOP") : ""),
                    QDBusConnection::sessionBus()) {}
    SessionPlatform session;
    SessionShortcuts shortcuts;
};

// queue_ is declared before backends_, so it is constructed first and Backends can safely take a
// reference to it.
QtPlatform::QtPlatform() : backends_(std::make_unique<Backends>(queue_)) {
    // The session's table is copied whole, then its shortcuts entry is pointed at Backends' own
    // object.
    platform_ = backends_->session.platform();
    platform_.shortcuts = &backends_->shortcuts;
    has_devices_ = true;
    // Which way input goes is the first thing to know when it does not arrive.
    if (std::getenv("PADLARK_DEBUG")) {
        std::printf("padlark: input backend %s\n", backends_->session.describe().c_str());
        std::printf("padlark: frontmost application from %s\n", backends_->session.describe_workspace().c_str());
        std::printf("padlark: login %s\n", backends_->session.describe_login().c_str());
    }
}
#else
struct QtPlatform::Backends {
    explicit Backends(QtMainQueue&) {}
    NoDeviceDesktop desktop;
    NoDeviceWorkspace workspace;
    NoTouchSurfaces touch;
    NoButtons buttons;
    NoVoiceInterfaces voice;
};

QtPlatform::QtPlatform() : backends_(std::make_unique<Backends>(queue_)) {
    platform_.clock = &queue_;
    platform_.queue = &queue_;
    platform_.desktop = &backends_->desktop;
    platform_.workspace = &backends_->workspace;
    platform_.touch = &backends_->touch;
    platform_.buttons = &backends_->buttons;
    platform_.voice = &backends_->voice;
}
#endif

// Defined here, where Backends is a complete type, so the unique_ptr can delete it.
QtPlatform::~QtPlatform() = default;

void QtPlatform::install() { padlark::platform::install(platform_); }

}  // namespace padlark::platform::qt
