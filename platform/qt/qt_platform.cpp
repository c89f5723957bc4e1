#include "platform/qt/qt_platform.h"

#include "platform/qt/no_devices.h"

namespace padlark::platform::qt {

struct QtPlatform::Backends {
    NoDeviceDesktop desktop;
    NoDeviceWorkspace workspace;
    NoTouchSurfaces touch;
    NoButtons buttons;
    NoVoiceInterfaces voice;
};

QtPlatform::QtPlatform() : backends_(std::make_unique<Backends>()) {
    platform_.clock = &queue_;
    platform_.queue = &queue_;
    platform_.desktop = &backends_->desktop;
    platform_.workspace = &backends_->workspace;
    platform_.touch = &backends_->touch;
    platform_.buttons = &backends_->buttons;
    platform_.voice = &backends_->voice;
}

QtPlatform::~QtPlatform() = default;

void QtPlatform::install() { padlark::platform::install(platform_); }

}  // namespace padlark::platform::qt
