#include "voicehelper/peer_verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace padlark::voicehelper {

namespace {

// The process id a pidfd stands for, read from its fdinfo; -1 once the process has gone.
int pid_of_pidfd(int pidfd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", pidfd);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[512];
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    const char* p = std::strstr(text, "\nPid:");
    if (!p) return -1;
    return static_cast<int>(std::strtol(p + 5, nullptr, 10));
}

bool still_running(int pidfd) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;  // a pidfd turns readable when its process exits
}

// The peer's pidfd: from the socket where the kernel records it (SO_PEERPIDFD), else opened for
// the credentials' pid (which may already name another process; the caller checks the answer
// against the socket's credentials again). -1 when neither works.
int peer_pidfd(int fd, pid_t pid) {
    int pidfd = -1;
    socklen_t len = sizeof pidfd;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &len) == 0 && pidfd >= 0) return pidfd;
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

}  // namespace

bool peer_uid(int fd, uid_t* uid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    *uid = cred.uid;
    return true;
}

bool LogindSeatSessions::active_on_seat(uid_t uid) {
    char** sessions = nullptr;
    const int n = sd_uid_get_sessions(uid, /*require_active=*/1, &sessions);
    bool found = false;
    for (int i = 0; i < n && sessions; ++i) {
        char* seat = nullptr;
        if (!found && sd_session_get_seat(sessions[i], &seat) >= 0 && seat && seat[0] &&
            sd_session_is_active(sessions[i]) > 0 && sd_session_is_remote(sessions[i]) == 0)
            found = true;
        std::free(seat);
        std::free(sessions[i]);
    }
    std::free(sessions);
    return found;
}

RunningProgram running_program(int pidfd, pid_t pid, const std::string& installed) {
    if (pidfd >= 0) pid = pid_of_pidfd(pidfd);
    if (pid <= 0) return RunningProgram::other;
    char exe[64];
    std::snprintf(exe, sizeof exe, "/proc/%d/exe", static_cast<int>(pid));
    char target[4096];
    const ssize_t n = ::readlink(exe, target, sizeof target - 1);
    if (n < 0) {
        // Another user's process when the helper lacks the privilege, or hidden by the
        // service's /proc protection: only the user check applies.
        if (errno == EACCES || errno == EPERM || errno == ENOENT) {
            if (pidfd >= 0 && !still_running(pidfd)) return RunningProgram::other;
            return RunningProgram::unreadable;
        }
        return RunningProgram::other;
    }
    target[n] = '\0';
    const std::string running(target);
    bool same = running == installed || running == installed + " (deleted)";
    if (!same) {
        struct stat a {};
        struct stat b {};
        same = ::stat(exe, &a) == 0 && ::stat(installed.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
               a.st_ino == b.st_ino;
    }
    // What was read belonged to whoever held the id then; it was the peer if the peer is still
    // alive now.
    if (same && pidfd >= 0 && !still_running(pidfd)) same = false;
    return same ? RunningProgram::installed : RunningProgram::other;
}

bool UserPeerVerifier::verify(int fd, std::string* refusal) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.pid <= 0) {
        *refusal = kNotPadlarkLine;
        return false;
    }
    if (!seats_.active_on_seat(cred.uid)) {
        char line[128];
        std::snprintf(line, sizeof line, "refused a connection from uid %u, which has no active session on a seat\n",
                      static_cast<unsigned>(cred.uid));
        *refusal = line;
        return false;
    }
    const int pidfd = peer_pidfd(fd, cred.pid);
    const RunningProgram program = running_program(pidfd, cred.pid, program_);
    if (pidfd >= 0) ::close(pidfd);
    if (program == RunningProgram::other) {
        *refusal = kNotPadlarkLine;
        return false;
    }
    return true;
}

}  // namespace padlark::voicehelper
