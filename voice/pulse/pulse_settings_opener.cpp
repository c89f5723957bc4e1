// Starting the desktop's sound settings program, without a shell.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <QStandardPaths>
#include <QString>

#include "voice/pulse/pulse_microphone.h"

extern char** environ;

namespace padlark::voice {

namespace {

struct Program {
    const char* name;
    std::vector<const char*> args;
};

}  // namespace

bool openSoundSettings() {
    // GNOME, KDE, then the PulseAudio volume control that works anywhere.
    static const Program programs[] = {
        {"gnome-control-center", {"gnome-control-center", "sound"}},
        {"systemsettings", {"systemsettings", "kcm_pulseaudio"}},
        {"pavucontrol", {"pavucontrol", "--tab=4"}},
    };
    for (const Program& p : programs) {
        const std::string path = QStandardPaths::findExecutable(QString::fromUtf8(p.name)).toStdString();
        if (path.empty()) continue;
        std::vector<char*> argv;
        for (const char* a : p.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) continue;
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
