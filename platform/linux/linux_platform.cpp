/*
 * Builds each Linux backend from the caller's queue and clock, then hands them out together as one
 * Platform table.
 */
#include "platform/linux/linux_platform.h"

namespace padlark::platform::linux_os {

// Members are built in declaration order, so directory, access and hidraw_access already exist
// when remotes is built from them.
LinuxPlatform::LinuxPlatform(MainQueue& queue_, Clock& clock_, const char* display_name, bool open_display)
    : queue(queue_),
      clock(clock_),
      x11(display_name, open_display),
      desktop(x11, &queue_),
      workspace(x11),
      remotes(directory, access, hidraw_access, queue_),
      voice(directory) {}

Platform LinuxPlatform::table() {
    Platform p;
    p.clock = &clock;
    p.queue = &queue;
    p.desktop = &desktop;
    p.workspace = &workspace;
    // remotes serves both as the touch source and as the button source.
    p.touch = &remotes;
    p.buttons = &remotes;
    p.voice = &voice;
    p.session_activity = &session_activity;
    return p;
}

void LinuxPlatform::install() { platform::install(table()); }

}  // namespace padlark::platform::linux_os
