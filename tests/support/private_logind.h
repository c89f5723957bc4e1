// systemd-logind's state as the files it keeps under /run/systemd, written the way logind writes
// them (a new file renamed over the old one, which is what sd_login_monitor hears), and a way to
// run code in a mount namespace of its own in which that folder is /run/systemd, so the real
// sd-login code reads it. Needs root (a mount namespace).
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace padlark::testing {

class LogindFiles {
public:
    explicit LogindFiles(std::string root) : root_(std::move(root)) {
        for (const char* d : {"seats", "sessions", "users", "machines"})
            std::filesystem::create_directories(root_ + "/" + d);
    }
    void session(const std::string& id, uid_t uid, const std::string& cls, bool active) {
        put("sessions/" + id, "UID=" + std::to_string(uid) + "\nACTIVE=" + (active ? "1" : "0") +
                                  "\nREMOTE=0\nSEAT=seat0\nCLASS=" + cls + "\nSTATE=" +
                                  (active ? "active" : "online") + "\n");
    }
    void user(uid_t uid, const std::string& session, bool active) {
        put("users/" + std::to_string(uid), "SESSIONS=" + session + "\nACTIVE_SESSIONS=" +
                                                (active ? session : "") + "\nONLINE_SESSIONS=" + session + "\n");
    }
    void seat(const std::string& active_session) {
        put("seats/seat0", "IS_SEAT0=1\nCAN_MULTI_SESSION=1\nACTIVE=" + active_session + "\n");
    }
    // A logout: logind removes the session's file.
    void end_session(const std::string& id) { std::filesystem::remove(root_ + "/sessions/" + id); }
    const std::string& root() const { return root_; }

private:
    void put(const std::string& name, const std::string& text) {
        const std::string path = root_ + "/" + name;
        { std::ofstream(path + ".new") << text; }
        std::filesystem::rename(path + ".new", path);
    }
    std::string root_;
};

// Forks a child that sees `run_systemd` as /run/systemd and exits with body's result (120 when
// the namespace could not be made). The child never returns into the test.
inline pid_t fork_with_logind(const std::string& run_systemd, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(run_systemd.c_str(), "/run/systemd", nullptr, MS_BIND, nullptr) != 0)
        ::_exit(120);
    ::_exit(body());
}

}  // namespace padlark::testing
