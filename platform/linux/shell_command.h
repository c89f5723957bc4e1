// Running a command line with the system shell.
#pragma once

namespace padlark::platform::linux_os {

// Runs command_line with /bin/sh -c and waits for that shell (not for what it puts in the
// background). Returns the shell's exit status, or -1 when it could not be started.
int run_shell_command(const char* command_line);

}  // namespace padlark::platform::linux_os
