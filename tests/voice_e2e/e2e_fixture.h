// A voice controller with the real recogniser, on the simulated desktop, fed by real audio
// sources; and a PulseAudio server of the test's own whose default source plays what the test
// writes into it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace padlark::testing {

// A private pulseaudio daemon in a temporary folder: its socket is `server()` and its default
// source "speech" plays the float mono samples written with `play`, at the rate given to start
// (a microphone at 44.1 or 48 kHz is the usual case).
class PrivatePulseServer {
public:
    PrivatePulseServer();
    ~PrivatePulseServer();
    // False (with the reason) when the daemon did not come up.
    bool start(std::string* error, int rate = 16000);
    std::string server() const { return "unix:" + dir_ + "/native"; }
    // Writes samples into the source (blocks while the server is not reading).
    bool play(const std::vector<float>& samples);

private:
    std::string dir_;
    pid_t pid_ = -1;
    int fifo_ = -1;
};

std::string findProgram(const char* name);

}  // namespace padlark::testing
