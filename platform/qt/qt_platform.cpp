#include "platform/qt/qt_platform.h"

#include "platform/qt/no_devices.h"

#ifdef PADLARK_HAVE_LINUX_BACKEND
#include "platform/linux/linux_platform.h"
#endif

namespace padlark::platform::qt {

#ifdef PADLARK_HAVE_LINUX_BACKEND
struct QtPlatform::Backends {
    explicit Backends(QtMainQueue& queue) : linux_os(queue, queue) {}
    padlark::platform::linux_os::LinuxPlatform linux_os;
};

QtPlatform::QtPlatform() : backends_(std::make_unique<Backends>(queue_)) {
    platform_ = backends_->linux_os.table();
    has_devices_ = true;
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

QtPlatform::~QtPlatform() = default;

void QtPlatform::install() { padlark::platform::install(platform_); }

}  // namespace padlark::platform::qt
