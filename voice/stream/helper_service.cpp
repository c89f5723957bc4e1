/*
 * Runs systemctl as a child process through fork and execv to decide whether the helper unit may
 * be used. query captures the first line of the child's stdout through a close-on-exec pipe, with
 * stdin and stderr sent to /dev/null, and returns the exit status. enabled requires is-enabled and
 * then is-active to succeed with the expected words.
 */
#include "voice/stream/helper_service.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace padlark::voice {

int SystemdHelperService::query(const char* verb, std::string* line) {
    line->clear();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const char* argv[] = {systemctl_.c_str(), verb, "--", unit_.c_str(), nullptr};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return -1;
    }
    // The child only opens, duplicates descriptors, execs and exits. Status 127 reports that
    // systemctl could not be executed.
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 2);
        }
        ::dup2(out[1], 1);
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(out[1]);
    char text[128];
    std::size_t used = 0;
    for (;;) {
        const ssize_t n = ::read(out[0], text + used, sizeof text - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
        // Only the first 128 bytes are kept, and the first line is cut from them below.
        if (used == sizeof text) {
            // Keep draining so the child never blocks on a full pipe.
            char rest[256];
            for (;;) {
                const ssize_t m = ::read(out[0], rest, sizeof rest);
                if (m > 0 || (m < 0 && errno == EINTR)) continue;
                break;
            }
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    // waitpid is retried on EINTR so the child is always reaped before the status is read.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    std::size_t end = 0;
    while (end < used && text[end] != '\n' && text[end] != '\r') ++end;
    line->assign(text, end);
    // A child ended by a signal reports -1, the same as a failed fork or wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SystemdHelperService::enabled() {
    std::string state;
    if (query("is-enabled", &state) != 0) return false;
    // is-active is asked only when is-enabled has succeeded with one of these two words.
    if (state != "enabled" && state != "enabled-runtime") return false;
    return query("is-active", &state) == 0 && state == "active";
}

}  // namespace padlark::voice
