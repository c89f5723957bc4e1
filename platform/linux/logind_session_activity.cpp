/*
 * Follows whether one logind session is active. The constructor chooses the session, reads its
 * state once and watches the sd-login monitor's descriptor on the main queue. Each time the
 * descriptor turns readable, the monitor is flushed and the state read again. The change hook runs
 * only when the value has flipped.
 */
#include "platform/linux/logind_session_activity.h"

#include <systemd/sd-login.h>

#include <cstdlib>

namespace padlark::platform::linux_os {

// Process id 0 means the calling process. sd-login hands back an allocated string, which is freed
// after it is copied.
std::string own_login_session() {
    char* id = nullptr;
    if (sd_pid_get_session(0, &id) >= 0 && id != nullptr) {
        std::string session(id);
        std::free(id);
        return session;
    }
    const char* env = std::getenv("XDG_SESSION_ID");
    return env != nullptr ? env : "";
}

LogindSessionActivity::LogindSessionActivity(MainQueue& queue, std::string session)
    : queue_(queue), session_(session.empty() ? own_login_session() : std::move(session)) {
    // With no session known there is no monitor and no watch, and active_ keeps its initial true.
    if (session_.empty()) return;
    // Only the sessions' folder: a session's own file is rewritten when it turns active or not.
    if (sd_login_monitor_new("session", &monitor_) < 0) {
        // If the monitor cannot be made, the session is still reported as active and is never
        // reread.
        monitor_ = nullptr;
        return;
    }
    active_ = read_active();
    // The task carries this, so the destructor cancels the watch before releasing the monitor.
    watch_ = queue_.watch_fd(sd_login_monitor_get_fd(monitor_), Task{&LogindSessionActivity::on_readable, this, 0});
}

LogindSessionActivity::~LogindSessionActivity() {
    if (watch_ != 0) queue_.cancel(watch_);
    if (monitor_ != nullptr) sd_login_monitor_unref(monitor_);
}

bool LogindSessionActivity::read_active() const {
    // A session logind no longer knows has ended: it is not in front of anyone.
    return sd_session_is_active(session_.c_str()) > 0;
}

void LogindSessionActivity::on_readable(void* self, std::uint64_t) {
    auto* watcher = static_cast<LogindSessionActivity*>(self);
    // Flushing clears the descriptor's readiness; without it, every later poll would report it
    // readable again.
    sd_login_monitor_flush(watcher->monitor_);
    const bool now = watcher->read_active();
    // Changes to other sessions also wake this handler; they are dropped here because our
    // session's value is unchanged.
    if (now == watcher->active_) return;
    watcher->active_ = now;
    watcher->hook_();
}

std::string LogindSessionActivity::describe() const {
    if (session_.empty()) return "no login session known: taken to be active";
    if (monitor_ == nullptr) return "session " + session_ + " cannot be watched: taken to be active";
    return "session " + session_ + (active_ ? ", active" : ", not active");
}

}  // namespace padlark::platform::linux_os
