/*
 * Implements the setup seams on the real system. Device nodes are reached through open, poll, read
 * and the hidraw feature ioctl, and the session is read from DISPLAY and WAYLAND_DISPLAY plus a
 * trial X connection. The voice service is checked by running systemctl and reading the first word
 * it prints, files through stat, and the default sound source through a short, time-bounded
 * exchange with the PulseAudio server. Failures come back as the return values the seam interfaces
 * describe: -errno, errno, empty strings or false.
 */
#include "platform/linux/setup_probes.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <pulse/pulseaudio.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/linux/x11_connection.h"

// Passed to posix_spawn so systemctl runs with this process's environment.
extern char** environ;

namespace padlark::setup {

int SystemNodeProbe::open_node(const char* devnode, bool write) {
    // O_NONBLOCK keeps the open and later reads from blocking; read_some waits with poll instead.
    const int fd = ::open(devnode, (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

int SystemNodeProbe::set_feature(int fd, const std::uint8_t* bytes, std::size_t length) {
    std::uint8_t buffer[256];
    // The report is copied into a writable buffer for the ioctl; an empty report or one over 256
    // bytes fails with EINVAL before any ioctl.
    if (!bytes || length == 0 || length > sizeof buffer) return EINVAL;
    std::memcpy(buffer, bytes, length);
    return ioctl(fd, HIDIOCSFEATURE(length), buffer) < 0 ? errno : 0;
}

int SystemNodeProbe::read_some(int fd, std::uint8_t* out, std::size_t cap, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    // An interrupted wait or read returns 0, like a timeout, so listen simply tries again in its
    // next round.
    if (ready < 0) return errno == EINTR ? 0 : -errno;
    if (ready == 0) return 0;
    const ssize_t n = ::read(fd, out, cap);
    if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -errno;
    // End of file on a node is reported as -ENODEV, which makes listen stop reading it.
    return n == 0 ? -ENODEV : static_cast<int>(n);
}

void SystemNodeProbe::close(int fd) { ::close(fd); }

SessionInfo EnvironmentSessionProbe::session() {
    SessionInfo info;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An X display that opens settles the session as X11 even when WAYLAND_DISPLAY is also set;
    // one that fails leaves a note in detail and falls through.
    if (display && *display) {
        platform::linux_os::X11Connection x11(display);
        if (x11.ok()) {
            info.kind = SessionKind::X11;
            info.can_post = x11.has_xtest();
            info.detail = std::string("DISPLAY=") + display + (x11.has_xtest() ? ", XTest present" : ", no XTest extension");
            return info;
        }
        info.detail = std::string("DISPLAY=") + display + " does not open";
    }
    if (wayland && *wayland) {
        // can_post stays false for Wayland here, so check_session asks the user to accept the
        // desktop's request; detail joins both findings, e.g. "WAYLAND_DISPLAY=wayland-0;
        // DISPLAY=:0 does not open".
        info.kind = SessionKind::Wayland;
        info.detail = std::string("WAYLAND_DISPLAY=") + wayland + (info.detail.empty() ? "" : "; " + info.detail);
        return info;
    }
    // With neither display usable, kind stays Unknown and detail shows XDG_SESSION_TYPE, empty
    // when unset.
    if (info.detail.empty()) info.detail = "XDG_SESSION_TYPE=" + std::string(std::getenv("XDG_SESSION_TYPE") ? std::getenv("XDG_SESSION_TYPE") : "");
    return info;
}

namespace {

// Runs `systemctl VERB UNIT` and returns the first word it prints ("" when it could not run).
std::string systemctl_word(const std::string& systemctl, const char* verb, const std::string& unit) {
    int pipe_fds[2];
    // A failed pipe gives an empty word, which service() reads as not installed.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to the pipe and its stderr to /dev/null; dup2 clears close-on-exec
    // on the child's fd 1.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = systemctl;
    std::string v = verb, u = unit;
    char* argv[] = {program.data(), v.data(), u.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[256];
        ssize_t n;
        // Reading stops at end of file or once about 4096 bytes are held.
        while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0 && text.size() < 4096)
            text.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        // Reaps the child, retrying when a signal interrupts the wait.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pipe_fds[0]);
    // With no space or newline, npos makes substr return the whole text; "enabled\n" gives
    // "enabled".
    const std::size_t end = text.find_first_of(" \n");
    return text.substr(0, end);
}

}  // namespace

ServiceState SystemctlServiceProbe::service(const std::string& unit) {
    ServiceState s;
    const std::string enabled = systemctl_word(systemctl_, "is-enabled", unit);
    // Empty output or "not-found" means not installed; any other word, such as "disabled", counts
    // as installed.
    s.installed = !enabled.empty() && enabled != "not-found";
    // "enabled-runtime" counts as enabled too.
    s.enabled = enabled == "enabled" || enabled == "enabled-runtime";
    s.running = systemctl_word(systemctl_, "is-active", unit) == "active";
    return s;
}

bool SystemFileProbe::exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Connecting and the server-info request share one 2 second deadline; PA_CONTEXT_NOAUTOSPAWN keeps
// the probe from starting a sound server.
bool PulseAudioProbe::default_source(std::string* name) {
    constexpr auto kTimeout = std::chrono::seconds(2);
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return false;
    pa_context* ctx = pa_context_new(pa_mainloop_get_api(loop), "padlark-doctor");
    // One main loop iteration that waits at most 50 ms (the prepare timeout is in microseconds);
    // false on a loop error.
    auto turn = [loop] {
        return pa_mainloop_prepare(loop, 50'000) >= 0 && pa_mainloop_poll(loop) >= 0 && pa_mainloop_dispatch(loop) >= 0;
    };
    struct Answer {
        bool done = false;
        std::string source;
    } answer;
    if (ctx && pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto until = std::chrono::steady_clock::now() + kTimeout;
        pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
        while (std::chrono::steady_clock::now() < until) {
            state = pa_context_get_state(ctx);
            // Stops as soon as the context is ready or has failed, or when the loop errors;
            // otherwise the deadline ends the wait.
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state) || !turn()) break;
        }
        if (state == PA_CONTEXT_READY) {
            pa_operation* op = pa_context_get_server_info(
                ctx,
                [](pa_context*, const pa_server_info* info, void* data) {
                    // Runs inside turn() on this thread and writes into answer on this stack
                    // frame; the context is disconnected before the frame ends.
                    auto* a = static_cast<Answer*>(data);
                    if (info && info->default_source_name) a->source = info->default_source_name;
                    a->done = true;
                },
                &answer);
            // Turns the loop until the callback has run, the operation stops running, the deadline
            // passes or the loop fails.
            while (op && !answer.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING &&
                   std::chrono::steady_clock::now() < until && turn()) {
            }
            if (op) pa_operation_unref(op);
        }
        pa_context_disconnect(ctx);
    }
    if (ctx) pa_context_unref(ctx);
    pa_mainloop_free(loop);
    *name = answer.source;
    // An unset default source yields an empty name and false, as does any failure along the way.
    return !answer.source.empty();
}

}  // namespace padlark::setup
