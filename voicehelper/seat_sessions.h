// Which users are at the machine now, and a way to hear when that changes. The helper asks when
// a client connects and again whenever the seats change, so a stream never outlives its user's
// turn at the seat.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <set>

struct sd_login_monitor;

namespace padlark::voicehelper {

class SeatSessions {
public:
    virtual ~SeatSessions() = default;
    // True when uid owns a session of class "user" that is active, local (not remote) and
    // attached to a seat. Greeter and lock-screen sessions do not count.
    virtual bool active_on_seat(uid_t uid) = 0;
    // A descriptor that turns readable when sessions or seats may have changed; -1 when there
    // is none, and the caller then asks again on every wake-up.
    virtual int change_fd() { return -1; }
    // Clears the descriptor's readiness after a change was seen.
    virtual void take_changes() {}
};

// systemd-logind's view, through sd-login: it reads logind's state under /run/systemd and
// watches it with inotify (sd_login_monitor).
class LogindSeatSessions final : public SeatSessions {
public:
    LogindSeatSessions();
    ~LogindSeatSessions() override;
    LogindSeatSessions(const LogindSeatSessions&) = delete;
    LogindSeatSessions& operator=(const LogindSeatSessions&) = delete;

    bool active_on_seat(uid_t uid) override;
    int change_fd() override;
    void take_changes() override;

private:
    ::sd_login_monitor* monitor_ = nullptr;
};

// A set of users that may be changed while the helper runs, for tests and for machines without
// logind.
class FixedSeatSessions final : public SeatSessions {
public:
    explicit FixedSeatSessions(std::set<uid_t> uids) : uids_(std::move(uids)) {}
    bool active_on_seat(uid_t uid) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return uids_.count(uid) != 0;
    }
    void set(std::set<uid_t> uids) {
        std::lock_guard<std::mutex> lock(mutex_);
        uids_ = std::move(uids);
    }

private:
    std::mutex mutex_;
    std::set<uid_t> uids_;
};

}  // namespace padlark::voicehelper
