/*
 * Runs an external training tool and reports how it ended. runTool starts the program with
 * posix_spawn, with standard input from /dev/null and both output streams in the log. It polls
 * every 50 ms with WNOHANG, sends SIGTERM once when `cancelled` turns true, and keeps waiting
 * until the child exits. Failures carry the last few non-blank lines of the log, which lastLines
 * extracts.
 */
#include "voice/pocketsphinx/speaker_tools.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

// Passed to posix_spawn so the tool inherits this process's environment.
extern char** environ;

namespace padlark::voice {

namespace {

constexpr int kLastLines = 6;
constexpr auto kPoll = std::chrono::milliseconds(50);

std::string name(const std::string& program) { return std::filesystem::path(program).filename().string(); }

}  // namespace

std::string lastLines(const std::string& path, int count) {
    std::ifstream in(path);
    std::deque<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Lines holding only spaces, tabs or carriage returns are skipped; the deque keeps at most
        // `count` of the latest lines.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        lines.push_back(line);
        if (static_cast<int>(lines.size()) > count) lines.pop_front();
    }
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

ToolRun runTool(const std::string& program, const std::vector<std::string>& args, const std::string& log,
                const std::atomic<bool>& cancelled) {
    ToolRun run;
    // Only an absolute, executable path is accepted, so PATH never decides which program runs.
    if (program.empty() || program[0] != '/' || ::access(program.c_str(), X_OK) != 0) {
        run.error = "the training tool " + program + " is not installed";
        return run;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Ordered after the open, so standard error joins the same truncated log file, created with
    // mode 0600.
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        run.error = "cannot start " + program + ": " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    bool stopped = false;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            run.error = "lost track of " + name(program) + ": " + std::strerror(errno);
            return run;
        }
        // SIGTERM is sent once, and the loop still waits for the exit so the child is reaped.
        if (!stopped && cancelled.load()) {
            ::kill(pid, SIGTERM);
            stopped = true;
        }
        std::this_thread::sleep_for(kPoll);
    }
    // A cancelled run reports "cancelled" even when the tool then exits with status 0.
    if (stopped) {
        run.error = "cancelled";
        return run;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.ok = true;
        return run;
    }
    // Reads, for example, "exit status 2" or "signal 11".
    const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    run.error = name(program) + " failed (" + how + ")";
    // The last six non-blank log lines follow the reason, each on its own line.
    if (const std::string tail = lastLines(log, kLastLines); !tail.empty()) run.error += ":\n" + tail;
    return run;
}

}  // namespace padlark::voice
