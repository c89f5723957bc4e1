#include "platform/linux/linux_platform.h"

namespace padlark::platform::linux_os {

LinuxPlatform::LinuxPlatform(MainQueue& queue_, Clock& clock_, const char* display_name, bool open_display)
    : queue(queue_),
      clock(clock_),
      x11(display_name, open_display),
      desktop(x11, &queue_),
      workspace(x11),
      remotes(directory, access, queue_),
      hid_remotes(directory, hidraw_access, queue_, kHidrawHandles),
      voice(directory) {
    remotes.set_hidraw_hook(Task{on_hidraw_change, this, 0});
}

void LinuxPlatform::on_hidraw_change(void* self, std::uint64_t) {
    static_cast<LinuxPlatform*>(self)->hid_remotes.refresh();
}

Platform LinuxPlatform::table() {
    Platform p;
    p.clock = &clock;
    p.queue = &queue;
    p.desktop = &desktop;
    p.workspace = &workspace;
    p.touch = &inputs;
    p.buttons = &inputs;
    p.voice = &voice;
    p.session_activity = &session_activity;
    return p;
}

void LinuxPlatform::install() { platform::install(table()); }

}  // namespace padlark::platform::linux_os
