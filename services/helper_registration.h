// The voice helper's system service as the setup checks see it, and the way to turn it on:
// `pkexec systemctl enable --now` on its unit, where the polkit prompt is the user's approval.
#pragma once

#include <functional>

#include <QString>

namespace padlark::ui {

enum class VoiceCheck { ok, missing, needsApproval };

class HelperRegistration {
public:
    virtual ~HelperRegistration() = default;
    // ok: the unit is enabled and running; needsApproval: it is enabled but not running, so it
    // still has to be let start; missing: anything else (not installed, disabled).
    virtual VoiceCheck state() = 0;
    // Asks for the unit to be enabled and started. `done` runs on the main thread with an empty
    // text on success, else the reason, once the request has ended (the user may take a while
    // at the prompt).
    virtual void enable(std::function<void(const QString& error)> done) = 0;
};

class SystemdHelperRegistration final : public HelperRegistration {
public:
    VoiceCheck state() override;
    void enable(std::function<void(const QString& error)> done) override;
};

// The absolute path of a system program (pkexec, systemctl) from the system's own directories,
// never from PATH: a program the user's PATH finds first would run as root once the user
// authenticates. Empty when it is not installed there.
QString systemProgram(const QString& name);

// The reason shown when pkexec is not installed.
QString pkexecMissingMessage();

}  // namespace padlark::ui
