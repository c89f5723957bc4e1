/*
 * Starts /bin/sh -c with the given line and the process environment through posix_spawn, then
 * blocks until that shell ends and turns its exit into the return value.
 */
#include "platform/linux/shell_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace padlark::platform::linux_os {

int run_shell_command(const char* command_line) {
    if (!command_line) return -1;
    char sh[] = "sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command_line), nullptr};
    pid_t pid = 0;
    const int err = posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ);
    if (err != 0) {
        std::fprintf(stderr, "padlark: couldn't start the shell: %s\n", std::strerror(err));
        return -1;
    }
    int status = 0;
    // A signal interrupting the wait retries it; any other failure gives -1.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace padlark::platform::linux_os
