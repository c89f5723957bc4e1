// Starting the desktop's sound settings program, without a shell.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "voice/pulse/pulse_microphone.h"

extern char** environ;

namespace padlark::voice {

namespace {

struct Program {
    const char* name;
    std::vector<const char*> args;
};

bool onPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string file = dirs.substr(at, end - at) + "/" + name;
        if (end > at && ::access(file.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

bool openSoundSettings() {
    // GNOME, KDE, then the PulseAudio volume control that works anywhere.
    static const Program programs[] = {
        {"gnome-control-center", {"gnome-control-center", "sound"}},
        {"systemsettings", {"systemsettings", "kcm_pulseaudio"}},
        {"pavucontrol", {"pavucontrol", "--tab=4"}},
    };
    for (const Program& p : programs) {
        if (!onPath(p.name)) continue;
        std::vector<char*> argv;
        for (const char* a : p.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, p.name, nullptr, nullptr, argv.data(), environ) != 0) continue;
        // Reap it whenever it ends, so it never lingers as a zombie.
        std::thread([pid] {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }).detach();
        return true;
    }
    return false;
}

}  // namespace padlark::voice
