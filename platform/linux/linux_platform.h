// The real platform of a Linux desktop, assembled: X11 for the desktop and the frontmost
// application, the remotes' touch surfaces and buttons through evdev where a kernel driver
// gives them and through hidraw otherwise, hidraw for their voice interface. The main queue and clock come from the caller (Qt's loop in the app, PollLoop in
// the tools).
#pragma once

#include "platform/linux/libevdev_access.h"
#include "platform/linux/hidraw_access.h"
#include "platform/linux/hidraw_voice.h"
#include "platform/linux/logind_session_activity.h"
#include "platform/linux/remote_source.h"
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
    SystemHidrawAccess hidraw_access;
    RemoteSource remotes;
    HidrawVoice voice;
    LogindSessionActivity session_activity{queue};
};

}  // namespace padlark::platform::linux_os
