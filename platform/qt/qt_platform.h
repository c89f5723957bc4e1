// The platform the application runs on: the Qt main queue with the machine's real desktop and
// device backends when this build has them, otherwise the "no devices" stand-ins.
//
// Create it on the main thread once the Qt application object exists, then install() it before
// the engine starts. It must outlive every use of padlark::platform::current().
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/qt/qt_main_queue.h"

namespace padlark::platform::qt {

class QtPlatform {
public:
    QtPlatform();
    ~QtPlatform();
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    void install();
    const Platform& platform() const { return platform_; }
    QtMainQueue& queue() { return queue_; }
    // True when real remotes and posted input are possible in this build.
    bool has_device_backend() const { return has_devices_; }

private:
    struct Backends;
    QtMainQueue queue_;
    std::unique_ptr<Backends> backends_;
    Platform platform_;
    bool has_devices_ = false;
};

}  // namespace padlark::platform::qt
