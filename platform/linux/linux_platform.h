// The real platform of a Linux desktop, assembled: X11 for the desktop and the frontmost
// application, the remotes' touch surfaces and buttons through evdev where a kernel driver
// gives them and through hidraw otherwise, hidraw for their voice interface. The main queue and clock come from the caller (Qt's loop in the app, PollLoop in
// the tools).
#pragma once

#include "platform/linux/evdev_access.h"
#include "platform/linux/evdev_remotes.h"
#include "platform/linux/hidraw_remotes.h"
#include "platform/linux/hidraw_voice.h"
#include "platform/linux/logind_session_activity.h"
#include "platform/linux/remote_inputs.h"
#include "platform/linux/udev_directory.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {

class LinuxPlatform {
public:
    // display_name: the X display to use (nullptr: $DISPLAY); open_display false leaves X alone
    // (the desktop and workspace then come from another backend).
    LinuxPlatform(MainQueue& queue, Clock& clock, const char* display_name = nullptr, bool open_display = true);

    // Whether the X display could be opened (without it nothing can be posted).
    bool has_display() const { return x11.ok(); }
    // The platform table over the parts below.
    Platform table();
    // Makes this the current platform.
    void install();

    MainQueue& queue;
    Clock& clock;
    X11Connection x11;
    X11Desktop desktop;
    X11Workspace workspace;
    UdevDirectory directory;
    LibevdevAccess access;
    EvdevRemotes remotes;
    SystemHidrawAccess hidraw_access;
    HidrawRemotes hid_remotes;
    HidrawVoice voice;
    LogindSessionActivity session_activity{queue};

private:
    struct EvdevCoverage final : PrimaryCoverage {
        explicit EvdevCoverage(EvdevRemotes& r) : remotes(r) {}
        bool has_touch(std::int32_t product) override { return remotes.has_touch(product); }
        bool has_keys(std::int32_t product) override { return remotes.has_keys(product); }
        EvdevRemotes& remotes;
    };
    static void on_hidraw_change(void* self, std::uint64_t);
    EvdevCoverage coverage_{remotes};

public:
    RemoteInputs inputs{remotes, remotes, coverage_, hid_remotes};
    // Handles of hidraw surfaces start here, far above the evdev ones.
    static constexpr DeviceHandle kHidrawHandles = DeviceHandle{1} << 40;
};

}  // namespace padlark::platform::linux_os
