// Whether the voice helper's system service may be connected to. The stream reader connects
// only when this says yes; tests hand it a fake.
#pragma once

#include <string>

namespace padlark::voice {

inline constexpr const char* kHelperUnit = "quillmere.padlark.voicehelper.service";

class HelperService {
public:
    virtual ~HelperService() = default;
    // True when the helper is registered and allowed to run.
    virtual bool enabled() = 0;
};

// Asks systemd: enabled means `systemctl is-enabled` says "enabled" (or "enabled-runtime") and
// `systemctl is-active` says the unit is running. systemctl is run directly, without a shell.
class SystemdHelperService final : public HelperService {
public:
    explicit SystemdHelperService(std::string systemctl = "/usr/bin/systemctl",
                                  std::string unit = kHelperUnit)
        : systemctl_(std::move(systemctl)), unit_(std::move(unit)) {}
    bool enabled() override;

private:
    // Runs `systemctl VERB UNIT`; returns its exit status (-1 when it could not run) and its
    // first line of output in *line.
    int query(const char* verb, std::string* line);

    std::string systemctl_;
    std::string unit_;
};

}  // namespace padlark::voice
