/*
 * Starts a headless Sway in a fresh temporary directory, tears it down again, and runs wl-capture
 * windows under it. The SwaySession constructor writes a config, forks Sway with a scrubbed
 * environment, and polls the private runtime directory until a Wayland socket appears. ok() then
 * reads that socket path, and command() finds Sway's IPC socket in the same directory.
 * CaptureWindow forks wl-capture with WAYLAND_DISPLAY set to that socket and its standard output
 * sent to a temporary file, which lines() rereads on every call and the wait helpers poll. Both
 * destructors end their child through stop().
 */
#include "tests/wayland/sway_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef PADLARK_WL_CAPTURE_BIN
#error "PADLARK_WL_CAPTURE_BIN names the wl-capture program"
#endif

namespace padlark::testing {

namespace fs = std::filesystem;

namespace {
// The user and group that the runtime directory and the Sway child switch to when the test runs as
// root.
constexpr uid_t kNobody = 65534;

// Returns the first executable match from a fixed list of directories and ignores PATH; an empty
// string means the program was not found.
std::string find_program(const char* name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// Sends SIGTERM, then polls up to 200 times every 10 ms (about two seconds) for the exit, then
// sends SIGKILL and reaps the child so no zombie is left; a pid of -1 from a failed start does
// nothing.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
}  // namespace

SwaySession::SwaySession(int width, int height) {
    const std::string sway = find_program("sway");
    if (sway.empty()) {
        missing_ = true;
        why_ = "sway is not installed (Debian package sway)";
        return;
    }
    // mkdtemp overwrites the X's in place, so the template must be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/padlark-sway-XXXXXX";
    if (!mkdtemp(tmpl)) {
        why_ = "no temporary directory";
        return;
    }
    dir_ = tmpl;
    // The top directory is opened to everyone so the unprivileged child can read the config; the
    // runtime directory under it stays 0700 and is owned by the child's user.
    chmod(dir_.c_str(), 0755);
    runtime_ = dir_ + "/run";
    mkdir(runtime_.c_str(), 0700);
    const bool root = geteuid() == 0;
    if (root && chown(runtime_.c_str(), kNobody, kNobody) != 0) {
        why_ = "cannot hand the runtime directory to nobody";
        return;
    }
    const std::string config = dir_ + "/config";
    {
        // The stream is scoped so it is flushed and closed before Sway reads the file. The
        // settings give one output of the requested size at the origin, no Xwayland, and no focus
        // or pointer changes that the tests did not cause.
        std::ofstream out(config);
        out << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0\n"
            << "xwayland disable\n"
            << "default_border none\n"
            << "focus_follows_mouse no\n"
            << "mouse_warping none\n";
    }
    chmod(config.c_str(), 0644);
    const std::string log = dir_ + "/sway.log";

    // The child points stdout and stderr at the log, which the failure path below reads back into
    // why_.
    pid_ = fork();
    if (pid_ == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // The headless backend runs without real input devices, and XDG_RUNTIME_DIR puts Sway's
        // sockets in the private directory. Unsetting the display variables keeps Sway from
        // attaching to a desktop the tests happen to run in.
        setenv("WLR_BACKENDS", "headless", 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SWAYSOCK");
        // Groups are dropped before the user, because setgid fails once root is given up. Exit
        // code 126 marks a failed drop, and 127 marks a failed exec.
        if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // after the change of user, which clears it
        execl(sway.c_str(), "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) {
        why_ = "fork failed";
        return;
    }
    // Waits up to 15 s for the first "wayland-" entry that is not a lock file, which is the
    // socket. A child that exits ends the wait early, and pid_ is reset so the destructor never
    // signals a pid that was already reaped.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(runtime_, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) {
                socket_ = entry.path().string();
                return;
            }
        }
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reached on timeout or early exit: the whole log becomes why_, and socket_ stays empty, so
    // ok() is false.
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    why_ = "sway did not start: " + text.str();
}

SwaySession::~SwaySession() {
    stop(pid_);
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

// The IPC socket is looked up by prefix on every call, and the last match listed wins. args is
// pasted into a shell line as it stands, so callers pass it already quoted for the shell.
bool SwaySession::command(const std::string& args) const {
    std::string ipc;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(runtime_, ec))
        if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) ipc = entry.path().string();
    if (ipc.empty()) return false;
    const std::string cmd = "swaymsg -s '" + ipc + "' " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// If mkstemp fails, log_ stays empty and pid_ stays -1, so lines() returns nothing and the
// destructor does nothing.
CaptureWindow::CaptureWindow(const SwaySession& sway, const std::string& app_id) {
    char tmpl[] = "/tmp/padlark-capture-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) return;
    log_ = tmpl;
    pid_ = fork();
    if (pid_ == 0) {
        // The child's stdout becomes the temporary file; the parent closes its own copy after the
        // fork.
        dup2(fd, 1);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setenv("WAYLAND_DISPLAY", sway.display(), 1);
        execl(PADLARK_WL_CAPTURE_BIN, "wl-capture", app_id.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd);
}

CaptureWindow::~CaptureWindow() {
    stop(pid_);
    if (!log_.empty()) std::remove(log_.c_str());
}

std::vector<std::string> CaptureWindow::lines() const {
    std::vector<std::string> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// pump and pred run at least once even with a zero timeout, and pred is checked once more after
// the deadline so a line written during the last sleep still counts.
bool CaptureWindow::wait_for(const std::function<bool(const std::vector<std::string>&)>& pred, int timeout_ms,
                             const std::function<void()>& pump) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        if (pump) pump();
        if (pred(lines())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return pred(lines());
}

bool CaptureWindow::wait_for_line(const std::string& line, int timeout_ms) const {
    return wait_for(
        [&](const std::vector<std::string>& all) {
            for (const auto& l : all)
                if (l == line) return true;
            return false;
        },
        timeout_ms);
}

// from counts all lines, matching or not, so a caller records lines().size() before acting and
// passes that here.
std::vector<std::string> CaptureWindow::lines_from(std::size_t from, const std::string& prefix) const {
    std::vector<std::string> out;
    const auto all = lines();
    for (std::size_t i = from; i < all.size(); ++i)
        if (all[i].rfind(prefix, 0) == 0) out.push_back(all[i]);
    return out;
}

std::string CaptureWindow::typed_since(std::size_t from) const {
    std::string text;
    // substr(5) strips the "text " prefix, and the pieces are joined with no separator: "text a"
    // and "text b" give "ab".
    for (const auto& l : lines_from(from, "text ")) text += l.substr(5);
    return text;
}

}  // namespace padlark::testing
