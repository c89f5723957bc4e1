// The setup checks' seams on the real system (all but Bluetooth, which is asked over D-Bus by
// the Qt side): device nodes, the session, the voice helper's systemd unit, files, the sound
// server.
#pragma once

#include <string>

#include "platform/linux/setup_checks.h"

namespace padlark::setup {

class SystemNodeProbe final : public NodeProbe {
public:
    int open_node(const char* devnode, bool write) override;
    int set_feature(int fd, const std::uint8_t* bytes, std::size_t length) override;
    int read_some(int fd, std::uint8_t* out, std::size_t cap, int timeout_ms) override;
    void close(int fd) override;
};

// X11 when $DISPLAY opens (input can be posted when it has XTest), else Wayland when
// $WAYLAND_DISPLAY is set.
class EnvironmentSessionProbe final : public SessionProbe {
public:
    SessionInfo session() override;
};

// Asks `systemctl is-enabled` and `systemctl is-active`, run without a shell.
class SystemctlServiceProbe final : public ServiceProbe {
public:
    explicit SystemctlServiceProbe(std::string systemctl = "/usr/bin/systemctl") : systemctl_(std::move(systemctl)) {}
    ServiceState service(const std::string& unit) override;

private:
    std::string systemctl_;
};

class SystemFileProbe final : public FileProbe {
public:
    bool exists(const std::string& path) override;
};

// Asks the PulseAudio (or PipeWire-Pulse) server for its default source, waiting at most 2 s.
class PulseAudioProbe final : public AudioProbe {
public:
    bool default_source(std::string* name) override;
};

}  // namespace padlark::setup
