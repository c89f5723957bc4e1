// Our login session's turn at the seat as systemd-logind keeps it: sd-login reads the session's
// state under /run/systemd and sd_login_monitor's descriptor, watched on the main queue, turns
// readable whenever a session changes.
#pragma once

#include <string>

#include "platform/platform.h"

struct sd_login_monitor;

namespace padlark::platform::linux_os {

// The session this process belongs to: its cgroup's, else $XDG_SESSION_ID; empty when neither
// names one (no logind, or started outside a login).
std::string own_login_session();

class LogindSessionActivity final : public SessionActivity {
public:
    // session: the logind session to follow; empty: own_login_session().
    explicit LogindSessionActivity(MainQueue& queue, std::string session = {});
    ~LogindSessionActivity() override;
    LogindSessionActivity(const LogindSessionActivity&) = delete;
    LogindSessionActivity& operator=(const LogindSessionActivity&) = delete;

    // Without a known session or a monitor there is nothing to follow, and the session counts as
    // active: voice input is never locked out on a machine without logind.
    bool active() override { return active_; }
    void set_change_hook(Task on_change) override { hook_ = on_change; }

    const std::string& session() const { return session_; }
    // "session 3, active", "no login session known: taken to be active", for logs.
    std::string describe() const;

private:
    static void on_readable(void* self, std::uint64_t);
    bool read_active() const;

    MainQueue& queue_;
    std::string session_;
    ::sd_login_monitor* monitor_ = nullptr;
    TimerId watch_ = 0;
    bool active_ = true;
    Task hook_;
};

}  // namespace padlark::platform::linux_os
