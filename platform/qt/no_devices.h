// The desktop and devices used when this build has no backend for the machine's input devices:
// no remotes are ever found, posting input is refused (and reported as such), and shell commands
// still run, so the application starts and runs cleanly and tells the user what is missing.
#pragma once

#include "platform/platform.h"

namespace padlark::platform::qt {

class NoDeviceDesktop final : public Desktop {
public:
    Point pointer() override { return position_; }
    void warp(Point to) override { position_ = to; }
    bool display_containing(Point p, Rect* out) override;
    Rect main_display() override;
    void hide_cursor() override {}
    void show_cursor() override {}
    void post_key(int, bool, std::uint64_t) override {}
    void post_mouse_button(MouseButton, bool, Point, int, std::uint64_t) override {}
    void post_mouse_move(Point to, bool, int, int) override { position_ = to; }
    void post_scroll(int) override {}
    void post_media(int, bool) override {}
    void type_text(const char*) override {}
    bool can_post_events() override { return false; }

private:
    Point position_;
};

class NoDeviceWorkspace final : public Workspace {
public:
    bool frontmost_app(char*, std::size_t) override { return false; }
    // Runs the command line with /bin/sh, detached; the engine never waits for it.
    void run_shell(const char* command_line) override;
};

class NoTouchSurfaces final : public TouchSource {
public:
    bool available() override { return false; }
    int list(TouchDeviceInfo*, int) override { return 0; }
    bool start(DeviceHandle, ContactListener*) override { return false; }
    void stop(DeviceHandle) override {}
};

class NoButtons final : public ButtonSource {
public:
    int open(const std::int32_t*, int, ButtonListener*) override { return 0; }
    int close() override { return 0; }
};

class NoVoiceInterfaces final : public VoiceInterfaces {
public:
    int list(VoiceInterfaceInfo*, int) override { return 0; }
    int set_feature(DeviceHandle, std::uint8_t, const std::uint8_t*, std::size_t) override { return -1; }
};

}  // namespace padlark::platform::qt
