/*
 * Finds an Xvfb binary, forks and execs it with -displayfd pointing at a pipe, then reads the
 * display number the server writes there and keeps it as ":N". On any failure why_ holds the
 * reason and display_ stays empty, so ok() is false. The destructor terminates and reaps the
 * child.
 */
#include "tests/platform_linux/xvfb_server.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace padlark::testing {

// Only these two fixed paths are checked; PATH is not searched.
std::string XvfbServer::binary() {
    for (const char* candidate : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
        if (access(candidate, X_OK) == 0) return candidate;
    return "";
}

XvfbServer::XvfbServer(int width, int height) {
    const std::string xvfb = binary();
    if (xvfb.empty()) {
        missing_ = true;
        why_ = "Xvfb is not installed (apt-get install xvfb)";
        return;
    }
    int fds[2];
    // O_CLOEXEC keeps both ends out of the exec'd server, which gets a dup of the write end
    // instead, since dup does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        why_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // no stray server when a test program dies
        // The server writes its display number to the inherited descriptor once it is ready.
        const int write_fd = dup(fds[1]);
        const std::string fd_text = std::to_string(write_fd);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
              "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only when exec fails; the parent then sees end of file on the pipe and reports
        // no display.
        _exit(127);
    }
    // The parent must drop its write end so that read returns 0 once the child exits or closes its
    // copy.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        why_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Only idle 100 ms polls count toward the 10 s limit; the number is read one byte at a time
    // until newline or end of file.
    for (int waited = 0; waited < 10000;) {
        if (poll(&p, 1, 100) <= 0) {
            waited += 100;
            continue;
        }
        char c = 0;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        why_ = "Xvfb did not report a display";
        // The child may still be running if it stalled, so it is stopped and reaped before giving
        // up.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    // pid_ is -1 after a failed start, so nothing is stopped twice.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace padlark::testing
