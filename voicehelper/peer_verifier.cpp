#include "voicehelper/peer_verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

bool ExecutablePeerVerifier::verify(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.pid <= 0) return false;

    int pidfd = -1;
    socklen_t pidfd_len = sizeof pidfd;
    pid_t pid = cred.pid;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &pidfd_len) == 0 && pidfd >= 0) {
        pid = pid_of_pidfd(pidfd);
    }

    bool same = false;
    if (pid > 0) {
        char exe[64];
        std::snprintf(exe, sizeof exe, "/proc/%d/exe", static_cast<int>(pid));
        struct stat running {};
        struct stat installed {};
        same = ::stat(exe, &running) == 0 && ::stat(program_.c_str(), &installed) == 0 &&
               running.st_dev == installed.st_dev && running.st_ino == installed.st_ino;
        // The stat above looked at whoever held the id then; it was the peer if the peer is
        // still alive now.
        if (same && pidfd >= 0) same = still_running(pidfd);
    }
    if (pidfd >= 0) ::close(pidfd);
    return same;
}

}  // namespace padlark::voicehelper
