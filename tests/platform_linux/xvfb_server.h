// A private Xvfb server for tests and benchmarks: started on a free display number (the server
// picks it), stopped when the object goes away.
#pragma once

#include <string>

#include <sys/types.h>

namespace padlark::testing {

class XvfbServer {
public:
    // Starts "Xvfb -screen 0 WIDTHxHEIGHTx24". Check ok(); when the binary is missing, missing()
    // is true and why() says so.
    explicit XvfbServer(int width = 1280, int height = 800);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool ok() const { return !display_.empty(); }
    bool missing() const { return missing_; }
    const std::string& why() const { return why_; }
    // ":N"
    const char* display() const { return display_.c_str(); }
    // The server's process while it runs, else -1.
    pid_t pid() const { return pid_; }

    // The Xvfb binary, or "" when none is installed.
    static std::string binary();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string why_;
    bool missing_ = false;
};

}  // namespace padlark::testing
