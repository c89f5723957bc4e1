/*
 * Answers seat questions through sd-login: a uid counts when any of its sessions is active, not
 * remote, attached to a non-empty seat and of class "user". A login monitor created once supplies
 * the change descriptor; if creating it fails, monitor_ stays null, change_fd returns -1 and
 * take_changes does nothing.
 */
#include "voicehelper/seat_sessions.h"

#include <systemd/sd-login.h>

#include <cstdlib>
#include <cstring>

namespace padlark::voicehelper {

namespace {

bool counts_as_at_seat(const char* session) {
    if (sd_session_is_active(session) <= 0 || sd_session_is_remote(session) != 0) return false;
    char* seat = nullptr;
    char* cls = nullptr;
    const bool on_seat = sd_session_get_seat(session, &seat) >= 0 && seat && seat[0];
    const bool user = sd_session_get_class(session, &cls) >= 0 && cls && std::strcmp(cls, "user") == 0;
    std::free(seat);
    std::free(cls);
    return on_seat && user;
}

}  // namespace

LogindSeatSessions::LogindSeatSessions() {
    // Every category: a seat's active session, a session's state and a user's sessions.
    if (sd_login_monitor_new(nullptr, &monitor_) < 0) monitor_ = nullptr;
}

LogindSeatSessions::~LogindSeatSessions() {
    if (monitor_ != nullptr) sd_login_monitor_unref(monitor_);
}

bool LogindSeatSessions::active_on_seat(uid_t uid) {
    char** sessions = nullptr;
    const int n = sd_uid_get_sessions(uid, /*require_active=*/1, &sessions);
    bool found = false;
    // A negative n skips the loop and leaves found false; once a match is found, the loop still
    // runs to free every string.
    for (int i = 0; i < n && sessions; ++i) {
        if (!found && counts_as_at_seat(sessions[i])) found = true;
        std::free(sessions[i]);
    }
    std::free(sessions);
    return found;
}

int LogindSeatSessions::change_fd() {
    return monitor_ != nullptr ? sd_login_monitor_get_fd(monitor_) : -1;
}

void LogindSeatSessions::take_changes() {
    if (monitor_ != nullptr) sd_login_monitor_flush(monitor_);
}

}  // namespace padlark::voicehelper
