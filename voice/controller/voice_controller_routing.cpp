// Per-remote voice settings and routing: which remotes get their voice input unlocked, and
// whether the helper connection is open.
#include <QSettings>

#include <algorithm>

#include "voice/controller/voice_controller.h"

namespace padlark::voice {

void VoiceController::update(int pid, const std::function<void(VoiceRemoteSettings&)>& change) {
    VoiceRemoteSettings s = settingsFor(pid);
    change(s);
    perRemote_[pid] = s;
    emit perRemoteChanged();
    savePerRemote();
    remotesChanged(currentConnected());
}

bool VoiceController::savePerRemote() {
    std::unique_ptr<QSettings> prefs = services_.preferences();
    return voice::savePerRemote(*prefs, perRemote_);
}

void VoiceController::remotesChanged(const std::vector<int>& connected) {
    lastConnected_ = connected;
    std::vector<int> mic;
    for (const int pid : connected) {
        const VoiceRemoteSettings s = settingsFor(pid);
        if (s.enabled && s.usesRemoteMic()) mic.push_back(pid);
    }
    const bool want = !mic.empty();
    if (want) {
        for (const int pid : mic) {
            // A remote that did not accept the reports is tried again next time.
            if (!unlocked_.contains(pid) && services_.unlockVoice(pid) > 0) unlocked_.insert(pid);
        }
    }
    // A remote that comes back is unlocked again.
    std::erase_if(unlocked_, [&](int pid) {
        return std::find(connected.begin(), connected.end(), pid) == connected.end();
    });
    if (want && reader_->sock() == -1) {
        reader_->connect();
    } else if (!want && reader_->sock() != -1) {
        reader_->disconnect();
    }
}

std::vector<int> VoiceController::currentConnected() const {
    return services_.connectedRemotes ? services_.connectedRemotes() : lastConnected_;
}

}  // namespace padlark::voice
