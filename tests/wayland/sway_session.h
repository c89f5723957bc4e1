// A private headless Sway for tests: its own runtime directory and minimal configuration, run as
// an unprivileged user when the test runs as root (Sway refuses root), stopped when the object
// goes away. Root clients can still connect to its socket.
//
// CaptureWindow runs wl-capture under it and reads the lines it prints.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace padlark::testing {

class SwaySession {
public:
    SwaySession(int width = 1280, int height = 720);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    bool ok() const { return !socket_.empty(); }
    bool missing() const { return missing_; }
    const std::string& why() const { return why_; }
    // The absolute path of the Wayland socket (a valid WAYLAND_DISPLAY).
    const char* display() const { return socket_.c_str(); }
    // Runs "swaymsg ARGS" against this Sway; true when it succeeded.
    bool command(const std::string& args) const;

private:
    pid_t pid_ = -1;
    std::string dir_, runtime_, socket_, why_;
    bool missing_ = false;
};

class CaptureWindow {
public:
    CaptureWindow(const SwaySession& sway, const std::string& app_id);
    ~CaptureWindow();
    CaptureWindow(const CaptureWindow&) = delete;
    CaptureWindow& operator=(const CaptureWindow&) = delete;

    // Every line printed so far.
    std::vector<std::string> lines() const;
    // Waits (up to timeout_ms) until pred holds for the lines printed so far; meanwhile calls
    // pump, if given, so the caller's own loop keeps running.
    bool wait_for(const std::function<bool(const std::vector<std::string>&)>& pred, int timeout_ms = 5000,
                  const std::function<void()>& pump = {}) const;
    bool wait_for_line(const std::string& line, int timeout_ms = 5000) const;
    // Lines printed after the first `from` lines that start with prefix.
    std::vector<std::string> lines_from(std::size_t from, const std::string& prefix) const;
    // The text typed into the window after the first `from` lines.
    std::string typed_since(std::size_t from) const;

private:
    pid_t pid_ = -1;
    std::string log_;
};

}  // namespace padlark::testing
